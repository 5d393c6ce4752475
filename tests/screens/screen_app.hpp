#pragma once
// An application object for drawing screens headless: no game, no dialogs, a stand-in opener that
// records what a click would open, and the context's texture table for uploads.

#include <filesystem>
#include <string>
#include <vector>

#include "app/state/manager_app.hpp"
#include "screens/themed_context.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

class RecordingOpener final : public Opener {
 public:
  void open_folder(const std::filesystem::path& folder) override { folders.push_back(folder); }
  void open_link(std::string_view url) override { links.emplace_back(url); }
  std::vector<std::filesystem::path> folders;
  std::vector<std::string> links;
};

struct ScreenApp {
  explicit ScreenApp(ThemedContext& context);
  TempDir data;
  RecordingOpener opener;
  ManagerApp app;
};

// One pass of the screen body in a window covering the display.
void draw_body_pass(ThemedContext& context, ManagerApp& app);

// Draws the body three times and checks that the second pass repeats the first and the third the
// second; gives the third pass's pixels, also written to $KDX_SCREEN_PNG_DIR/<name>.png when set.
RgbaImage render_settled(ManagerApp& app, const std::string& name);

// Presses and releases the primary button at `at`, one pass each, with a pass before to hover.
void click_at(ThemedContext& context, ManagerApp& app, ImVec2 at);

// Activates the button that `path` names (its id scopes, then its label) with Space, as the keyboard
// does.
void activate_button(ThemedContext& context, ManagerApp& app, const std::vector<std::string_view>& path);

// Clicks the button that `path` names with the pointer, at the centre of where the body places it.
void click_button(ThemedContext& context, ManagerApp& app, const std::vector<std::string_view>& path);

}  // namespace kdx::test
