#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/manager_app.hpp"
#include "joined_threads.hpp"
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
  std::vector<TextureFilter> filters;  // their filters, in the same order
  std::vector<std::uint64_t> released;
};

// Counts the folders and links handed to the desktop.
class CountingOpener final : public Opener {
 public:
  void open_folder(const std::filesystem::path&) override { ++opened; }
  void open_link(std::string_view) override { ++opened; }
  int opened = 0;
};

// Records the drawing steps of each frame, in order, and what the steps were given.
class RecordingDrawer final : public FrameDrawer {
 public:
  void setup_theme_and_fonts() override { steps.push_back("theme"); }
  void draw_top_bar(ManagerApp&) override { steps.push_back("top"); }
  void draw_game_folder_bar(ManagerApp&) override { steps.push_back("folder"); }
  void draw_right_rail(ManagerApp&) override { steps.push_back("rail"); }
  void draw_action_footer_panel(ManagerApp&, const ActionPlan& plan) override {
    steps.push_back("footer");
    footer_plan = plan;
  }
  void draw_central_scroll(ManagerApp&) override { steps.push_back("central"); }
  void draw_about_modal(ManagerApp&, const AboutTexts& texts) override {
    steps.push_back("about");
    about = texts;
  }
  bool draw_contact_sheet_modal(ManagerApp&, const ContactSheetView&,
                                const std::optional<TextureHandle>& texture) override {
    steps.push_back("contact");
    contact_texture = texture;
    return close_contact_sheet;
  }

  std::vector<std::string> steps;
  std::optional<ActionPlan> footer_plan;
  std::optional<AboutTexts> about;
  std::optional<TextureHandle> contact_texture;
  bool close_contact_sheet = false;  // what the contact-sheet modal answers
};

// An application object on a game that a fake Steam tree reports, with a fake process table for
// the running check (on Windows the game's container held open instead), fixed free space, the
// stand-in container builder, dialogs that give the answers queued in `answers`, a counting opener
// and texture uploader, and a catalog host that refuses every connection. Nothing of the user's own
// desktop, Steam, data folder or network is touched. Every thread its application objects start
// is joined before the fixture's folders go.
class AppFixture {
 public:
  AppFixture();
  ~AppFixture();

  // Writes a valid unsigned pack of stage `stage_id` (rally "r"), bent by `edit`, and returns its path.
  std::filesystem::path pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit = {});
  // Installs a pack through the installation manager with the application's services.
  void install(const std::filesystem::path& pack_path);
  // A process of the game's executable appears in, or leaves, the process table.
  void start_game();
  void stop_game();

  // A start with the services of `app`: a passing self-check, a waker that counts, no program folder,
  // threads that the fixture joins.
  StartOptions options();
  // ManagerApp::create with those services and options; the test stops when it fails.
  ManagerApp create(const std::vector<std::string>& command_line = {"kestrelon"});
  ManagerApp create(const std::vector<std::string>& command_line, StartOptions start);
  // Confirms the action preview on screen, as the footer does once the consent an unverified pack
  // needs is ticked.
  static void confirm_preview(ManagerApp& job_app);
  // Runs frames of `job_app` until its job has ended; fails the test after a minute.
  void finish_job(ManagerApp& job_app, FrameDrawer& drawer);
  // Waits for every thread the application objects have started so far. A test forks only after
  // this: the child has the forking thread alone, and a lock another thread held stays locked there.
  void join_threads() { threads_.join_all(); }

  const InstallManager& manager() const { return game_.manager(); }
  const std::filesystem::path& mods() const { return game_.mods(); }
  const std::filesystem::path& data() const { return game_.manager().data_dir; }
  std::filesystem::path game_root() const { return game_.manager().paks_dir.parent_path().parent_path().parent_path(); }

  ManagerApp app;
  CountingUploader textures;
  CountingOpener opener;
  std::deque<DialogOutcome> answers;  // a dialog with no answer left is cancelled
  std::vector<std::string> dialog_titles;
  std::uint64_t free_bytes = 5000000000;
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

 private:
  DialogOutcome answer(std::string_view title);

  JoinedThreads threads_;
  FakeGame game_{false};
#ifdef _WIN32
  std::unique_ptr<ChildProcess> running_game_;  // the game's stand-in
#endif
  TempDir scratch_;
  int pack_count_ = 0;
};

}  // namespace kdx::test
