#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/state/manager_app.hpp"
#include "support/game_fixture.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

// A texture uploader that hands out numbered handles and remembers what it was asked.
class CountingUploader final : public TextureUploader {
 public:
  TextureHandle upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, TextureFilter filter) override;
  void release(const TextureHandle& texture) override { released.push_back(texture.id); }

  std::vector<std::string> uploaded;  // the names, in upload order
  std::vector<std::uint64_t> released;
};

// An application object on a game that a fake Steam tree reports, with a fake process table for
// the running check, fixed free space, the stand-in container builder, dialogs that give the
// answers queued in `answers`, and a counting texture uploader. Nothing of the user's own desktop,
// Steam or data folder is touched.
class AppFixture {
 public:
  AppFixture();

  // Writes a valid unsigned pack of stage `stage_id` (rally "r"), bent by `edit`, and returns its path.
  std::filesystem::path pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit = {});
  // Installs a pack through the installation manager with the application's services.
  void install(const std::filesystem::path& pack_path);
  // A process of the game's executable appears in the process table.
  void start_game();

  const InstallManager& manager() const { return game_.manager(); }
  const std::filesystem::path& mods() const { return game_.mods(); }
  const std::filesystem::path& data() const { return game_.manager().data_dir; }
  std::filesystem::path game_root() const { return game_.manager().paks_dir.parent_path().parent_path().parent_path(); }

  ManagerApp app;
  CountingUploader textures;
  std::deque<DialogOutcome> answers;  // a dialog with no answer left is cancelled
  std::vector<std::string> dialog_titles;
  std::uint64_t free_bytes = 5000000000;

 private:
  DialogOutcome answer(std::string_view title);

  FakeGame game_{false};
  TempDir scratch_;
  int pack_count_ = 0;
};

}  // namespace kdx::test
