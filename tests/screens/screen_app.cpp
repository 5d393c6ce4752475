/*
 * Builds a headless application for screen tests and drives it through ImGui passes. The
 * constructor sets services that find no game, report the game stopped and cancel every dialog,
 * and it points uploads at the context's texture table. The helpers change mouse or keyboard input
 * between passes, so each change is seen by the following pass.
 */
#include "screens/screen_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "screens/headless/png_writer.hpp"
#include "screens/ui/screen_body.hpp"

namespace kdx::test {

ScreenApp::ScreenApp(ThemedContext& context) {
  app.services.data_dir = data.path();
  app.services.locate_game = [] { return std::optional<GameInstall>(); };
  app.services.install.game_running = [] { return std::optional<std::string>(); };
  app.services.choose_file = [](std::string_view, const FileTypeFilter&) { return DialogOutcome(DialogCancelled{}); };
  app.services.choose_folder = [](std::string_view) { return DialogOutcome(DialogCancelled{}); };
  app.services.opener = &opener;
  app.services.textures = &context.textures();
  app.state.screen = Screen::Stages{};
}

void draw_body_pass(ThemedContext& context, ManagerApp& app) {
  context.run_window_pass([&] { draw_screen_body(app); });
}

namespace {

// The pixels of each of `passes` passes on a fresh context.
std::vector<RgbaImage> render_passes(ManagerApp& app, int passes) {
  ThemedContext context(1200, 760);
  app.services.textures = &context.textures();
  std::vector<RgbaImage> images;
  for (int i = 0; i < passes; ++i) {
    draw_body_pass(context, app);
    images.push_back(context.rasterise());
  }
  // Drops the art textures while the local context's table they went to still exists, then clears
  // the pointer so nothing refers to that table once it is destroyed.
  app.drop_art_textures();
  app.services.textures = nullptr;
  return images;
}

}  // namespace

RgbaImage render_settled(ManagerApp& app, const std::string& name) {
  app.render_only = true;
  // Three passes on one fresh context and two on another. Comparing the second passes shows the
  // image does not depend on which context drew it; comparing the third with the second shows it
  // has settled.
  const std::vector<RgbaImage> once = render_passes(app, 3);
  const std::vector<RgbaImage> again = render_passes(app, 2);
  EXPECT_TRUE(once[1].pixels == again[1].pixels) << name << ": two renders differ";
  EXPECT_TRUE(once[1].pixels == once[2].pixels) << name << ": the third pass differs from the second";
  const RgbaImage& third = once[2];
  if (const char* dir = std::getenv("KDX_SCREEN_PNG_DIR")) (void)write_png_file(std::filesystem::path(dir) / (name + ".png"), third);
  return third;
}

void click_at(ThemedContext& context, ManagerApp& app, ImVec2 at) {
  context.move_mouse(at);
  draw_body_pass(context, app);
  context.set_mouse_down(true);
  draw_body_pass(context, app);
  context.set_mouse_down(false);
  draw_body_pass(context, app);
}

void activate_button(ThemedContext& context, ManagerApp& app, const std::vector<std::string_view>& path) {
  // Moves the pointer off the display first, so hover cannot pick the item that Space acts on.
  context.move_mouse(ImVec2(-100.0f, -100.0f));
  draw_body_pass(context, app);
  focus_item(context, window_item_id(context, path));
  context.set_key_down(ImGuiKey_Space, true);
  draw_body_pass(context, app);
  context.set_key_down(ImGuiKey_Space, false);
  draw_body_pass(context, app);
}

void click_button(ThemedContext& context, ManagerApp& app, const std::vector<std::string_view>& path) {
  // The first pass lays the items out so the id can be focused; the second records the focused
  // item's rectangle.
  draw_body_pass(context, app);
  focus_item(context, window_item_id(context, path));
  draw_body_pass(context, app);
  const ImRect rect = focused_item_rect(context);
  ASSERT_GT(rect.GetArea(), 0.0f) << "no button " << path.back();
  click_at(context, app, rect.GetCenter());
}

}  // namespace kdx::test
