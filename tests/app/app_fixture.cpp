/*
 * Implements the test fixture: the constructor points the application's services at local fakes in
 * a scratch folder, and the helpers write and install packs, put a game process in or out of view,
 * create application objects and run jobs to their end. Each file or folder dialog goes through
 * answer, which records its title and hands out the queued outcomes in order. Job threads come
 * from threads_, which the destructor joins in its body, before any member is destroyed.
 */
#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/manager/running_check.hpp"
#include "core/manager/stage_operations.hpp"
#include "support/files.hpp"
#include "support/stand_in_registry.hpp"

namespace kdx::test {

TextureHandle CountingUploader::upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba, TextureFilter filter) {
  uploaded.emplace_back(name);
  filters.push_back(filter);
  // A buffer whose length is not width × height × 4 gets the empty handle, though its name and
  // filter are still recorded; a 2 by 3 image needs 24 bytes.
  if (rgba.size() != std::size_t(width) * height * 4) return {};
  // Ids run from 1 in call order and count rejected uploads as well.
  return {uploaded.size(), width, height};
}

AppFixture::AppFixture() {
  std::filesystem::create_directories(scratch_ / "proc");
  app.state = AppState::initial();
  AppServices& services = app.services;
  services.data_dir = data();
  // The running check scans the scratch proc folder; outside Windows, start_game and stop_game add
  // and remove a process entry there.
  services.install.game_running = [proc = scratch_ / "proc"] { return is_game_running(proc); };
  // Reads free_bytes at each call, so a test can change it after construction.
  services.install.free_space = [this](const std::filesystem::path&) -> CoreResult<std::uint64_t> { return free_bytes; };
  services.install.build_container = stand_in_container_builder();
  services.choose_file = [this](std::string_view title, const FileTypeFilter&) { return answer(title); };
  services.choose_folder = [this](std::string_view title) { return answer(title); };
  services.opener = &opener;
  services.textures = &textures;
  services.trust_source.host = "maker.example";
  services.trust_source.https.connect_address = "127.0.0.1";
  services.trust_source.https.port = 1;  // nothing listens there
  app.launch_job = threads_.launcher();
}

AppFixture::~AppFixture() { join_threads(); }

DialogOutcome AppFixture::answer(std::string_view title) {
  dialog_titles.emplace_back(title);
  // With nothing queued the dialog counts as cancelled; the title is recorded either way.
  if (answers.empty()) return DialogCancelled{};
  DialogOutcome next = std::move(answers.front());
  answers.pop_front();
  return next;
}

std::filesystem::path AppFixture::pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit) {
  TestPack pack = test_pack("r", stage_id);
  if (edit) edit(pack);
  // The counter keeps file names distinct when the same stage id is written twice, such as s_1 and
  // s_2.
  auto path = scratch_ / (stage_id + "_" + std::to_string(++pack_count_) + ".kdxstage");
  pack.write(path);
  return path;
}

void AppFixture::install(const std::filesystem::path& pack_path) {
  auto installed = install_or_update_stage(manager(), pack_path, app.settings.included_foreign_stems, app.services.install);
  // ASSERT_TRUE ends only this helper on failure, not the test that called it.
  ASSERT_TRUE(installed) << installed.error().message();
}

#ifdef _WIN32
// Windows has no process table to fake: the game is seen by its container, held without sharing.
void AppFixture::start_game() {
  running_game_ = game_.start_game();
  ASSERT_TRUE(running_game_) << "the running check did not see the held container";
}

void AppFixture::stop_game() { running_game_.reset(); }
#else
void AppFixture::start_game() {
  using namespace std::string_literals;
  // The "s" literal keeps the trailing NUL in the written text, ending the command line as a
  // process table's entries do.
  write_text_file(scratch_ / "proc" / "4242" / "cmdline", "Z:\\games\\ACR\\acr.exe\0"s);
}

void AppFixture::stop_game() { std::filesystem::remove_all(scratch_ / "proc" / "4242"); }
#endif

StartOptions AppFixture::options() {
  StartOptions start;
  start.self_check = {};
  // The waker holds its own copy of the shared counter, so it keeps counting even if it outlives
  // the fixture.
  start.repaint_waker = [wakes = wakes] { ++*wakes; };
  start.program_folder.clear();
  start.launch_job = threads_.launcher();
  return start;
}

ManagerApp AppFixture::create(const std::vector<std::string>& command_line) { return create(command_line, options()); }

ManagerApp AppFixture::create(const std::vector<std::string>& command_line, StartOptions start) {
  auto created = ManagerApp::create(command_line, app.services, std::move(start));
  EXPECT_TRUE(created) << created.error();
  // Aborts because a value-returning helper cannot stop at an ASSERT; the EXPECT above has already
  // logged the error.
  if (!created) std::abort();
  return std::move(*created);
}

void AppFixture::confirm_preview(ManagerApp& job_app) {
  const auto* preview = std::get_if<Screen::ActionPreview>(&job_app.state.screen);
  ASSERT_NE(preview, nullptr) << "no action preview on screen";
  // Works on a copy, leaving the preview's own plan untouched, and sets the consent an unverified
  // pack needs.
  ActionPlan plan = preview->plan;
  plan.unverified_consent = true;
  job_app.start_operation(std::move(plan));
}

void AppFixture::finish_job(ManagerApp& job_app, FrameDrawer& drawer) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (job_app.job_running()) {
    // Checked on each pass, so a job that never ends fails the test after a minute instead of
    // hanging it.
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the job never ended";
    job_app.update({}, drawer);
    // Sleeps only while the job still runs, so the loop ends without a further wait once it is
    // done.
    if (job_app.job_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kdx::test
