#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/stand_in_registry.hpp"

namespace kdx::test {

AppFixture::AppFixture() { std::filesystem::create_directories(game_root / "acr" / "Binaries" / "Win64"); }

AppServices AppFixture::services() {
  AppServices services;
  services.install = default_install_services();
  services.install.game_running = [this] { return running; };
  services.install.free_space = [](const std::filesystem::path&) -> CoreResult<std::uint64_t> { return 1ull << 40; };
  services.install.build_container = stand_in_container_builder();
  services.data_dir = g.data;
  services.locate_game = [this]() -> std::optional<GameInstall> {
    if (!game_found) return std::nullopt;
    return GameInstall{g.root.path(), game_root, g.mods, game_root / "acr" / "Binaries" / "Win64" / "acr.exe",
                       game_build.value_or("")};
  };
  services.choose_file = [this](std::string_view, const FileTypeFilter&) -> DialogOutcome {
    ++calls.file_dialogs;
    return DialogCancelled{};
  };
  services.choose_folder = [this](std::string_view) -> DialogOutcome {
    ++calls.folder_dialogs;
    return DialogCancelled{};
  };
  services.opener = &opener;
  services.trust_source.host = "maker.example";
  services.trust_source.https.connect_address = "127.0.0.1";
  services.trust_source.https.port = 1;  // nothing listens there
  services.textures = &uploader;
  return services;
}

StartOptions AppFixture::options() {
  StartOptions start;
  start.self_check = {};
  start.repaint_waker = [wakes = wakes] { ++*wakes; };
  start.program_folder.clear();
  return start;
}

ManagerApp AppFixture::create(const std::vector<std::string>& command_line) {
  return create(command_line, options());
}

ManagerApp AppFixture::create(const std::vector<std::string>& command_line, StartOptions start) {
  auto app = ManagerApp::create(command_line, services(), std::move(start));
  EXPECT_TRUE(app) << app.error();
  if (!app) std::abort();
  return std::move(*app);
}

std::filesystem::path AppFixture::pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit,
                                       const std::string& file_name) {
  TestPack p = test_pack("r", stage_id);
  if (edit) edit(p);
  auto path = packs / (file_name.empty() ? stage_id + "_" + std::to_string(++packs_made_) + ".kdxstage" : file_name);
  p.write(path);
  return path;
}

void AppFixture::finish_job(ManagerApp& app, FrameDrawer& drawer) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app.job_running()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the job never ended";
    app.update(no_input(), drawer);
    if (app.job_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kdx::test
