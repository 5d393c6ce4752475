#pragma once
// An application object on a temporary game folder, with every outside effect in the test's hands.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/manager_app.hpp"
#include "support/game_folders.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

// Counts what would reach the desktop: the two dialogs and the opener.
struct OutsideCalls {
  int file_dialogs = 0;
  int folder_dialogs = 0;
  int opened = 0;
  int total() const { return file_dialogs + folder_dialogs + opened; }
};

class CountingOpener : public Opener {
 public:
  explicit CountingOpener(OutsideCalls& calls) : calls_(calls) {}
  void open_folder(const std::filesystem::path&) override { ++calls_.opened; }
  void open_link(std::string_view) override { ++calls_.opened; }

 private:
  OutsideCalls& calls_;
};

// Hands out texture ids in order and remembers each upload.
class RecordingUploader : public TextureUploader {
 public:
  struct Upload {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureFilter filter = TextureFilter::Linear;
  };
  TextureHandle upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t>, TextureFilter filter) override {
    uploads.push_back({std::string(name), width, height, filter});
    return {uploads.size(), width, height};
  }
  std::vector<Upload> uploads;
};

// Records the drawing steps of each frame, in order, and the plan copy the footer was given.
class RecordingDrawer : public FrameDrawer {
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
  bool close_contact_sheet = false;
};

// A game found by discovery at <tmp>/game with an empty ~mods and data folder, the stand-in
// container builder, the running check and free space in the test's hands, counted dialogs and
// opener, and a catalog host that refuses every connection.
class AppFixture {
 public:
  AppFixture();

  AppServices services();
  StartOptions options();
  // ManagerApp::create with the fixture's services and options (a passing self-check); fails the
  // test when it fails.
  ManagerApp create(const std::vector<std::string>& command_line = {"kestrelon"});
  ManagerApp create(const std::vector<std::string>& command_line, StartOptions start);

  // Writes a valid pack of stage `stage_id` (rally "r") into the packs folder; `edit` bends it.
  std::filesystem::path pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit = {},
                             const std::string& file_name = {});

  // Runs frames until the running job has ended; fails the test after a minute.
  void finish_job(ManagerApp& app, FrameDrawer& drawer);

  GameFolders g;
  std::filesystem::path game_root = g.root / "game";
  TempDir packs;
  std::optional<std::string> running;  // the running game's label
  std::optional<std::string> game_build = std::string("20011234");
  bool game_found = true;
  OutsideCalls calls;
  CountingOpener opener{calls};
  RecordingUploader uploader;
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

 private:
  int packs_made_ = 0;
};

// A frame with nothing dropped and no key pressed.
inline FrameInput no_input() { return {}; }

}  // namespace kdx::test
