/*
 * Places each fixed panel of the main window and runs the screen drawing for it. window_layout
 * splits the display into the top bar, the folder bar, the right rail, an optional footer and the
 * central area. Each ScreensDrawer step recomputes that layout from ImGui's display size, opens a
 * square, borderless, immovable window at its rectangle through draw_panel, and calls the matching
 * free drawer inside it. The top-bar step clears footer_drawn_ and the footer step sets it, and
 * the central step reads it, so within a frame the top bar must run first and the footer before
 * the central area.
 */
#include "screens/ui/window.hpp"

#include "app/state/manager_app.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/modals.hpp"
#include "screens/ui/right_rail.hpp"
#include "screens/ui/theme.hpp"
#include "screens/ui/window_frame.hpp"

namespace kdx {

namespace {

// The panel window itself neither moves, stores settings, comes forward on focus nor takes the
// mouse wheel, so the layout stays fixed from frame to frame and wheel scrolling is left to a
// child area such as the central one.
constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoScrollWithMouse;

// Runs `content` inside a fixed panel at `rect` filled with `fill`, with `padding` inside its edges.
template <typename Content>
void draw_panel(const char* id, const ImRect& rect, Color fill, ImVec2 padding, Content&& content) {
  ImGui::SetNextWindowPos(rect.Min);
  ImGui::SetNextWindowSize(rect.GetSize());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.u32());
  ImGui::Begin(id, nullptr, PANEL_FLAGS);
  // Popped right after Begin because the window takes its padding, rounding, border and background
  // when it begins; popping before content keeps these values from reaching the widgets and child
  // windows drawn inside.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  content();
  ImGui::End();
}

}  // namespace

WindowLayout window_layout(ImVec2 display, bool with_footer) {
  WindowLayout layout;
  // For a 1280 by 720 display the bars end at 88, the rail spans x 1056 to 1280, and with a footer
  // the central area runs y 88 to 656 above a footer at y 656 to 720, both over x 0 to 1056.
  const float bars = TOP_BAR_HEIGHT + GAME_FOLDER_BAR_HEIGHT;
  // Clamped at zero so a display narrower than the rail gives the rail the whole width and the
  // central area none, never a negative width.
  const float rail_left = std::max(0.0f, display.x - RIGHT_RAIL_WIDTH);
  layout.top_bar = ImRect(0.0f, 0.0f, display.x, TOP_BAR_HEIGHT);
  layout.game_folder_bar = ImRect(0.0f, TOP_BAR_HEIGHT, display.x, bars);
  layout.right_rail = ImRect(rail_left, bars, display.x, std::max(bars, display.y));
  // Clamped to the bars' bottom so a display too short for the footer gives an empty central area
  // rather than an inverted one.
  const float footer_top = with_footer ? std::max(bars, display.y - ACTION_FOOTER_HEIGHT) : display.y;
  if (with_footer) layout.footer = ImRect(0.0f, footer_top, rail_left, display.y);
  layout.central = ImRect(0.0f, bars, rail_left, std::max(bars, footer_top));
  return layout;
}

void ScreensDrawer::setup_theme_and_fonts() { kdx::setup_theme_and_fonts(context_); }

void ScreensDrawer::draw_top_bar(ManagerApp& app) {
  footer_drawn_ = false;
  // Clears the footer flag for the new frame; the top bar's rectangle does not depend on the
  // footer.
  const WindowLayout layout = window_layout(ImGui::GetIO().DisplaySize, false);
  draw_panel("kdx_top_bar", layout.top_bar, COLOR_TOP_BAR_FILL, {0.0f, 0.0f}, [&] { kdx::draw_top_bar(app); });
}

void ScreensDrawer::draw_game_folder_bar(ManagerApp& app) {
  const WindowLayout layout = window_layout(ImGui::GetIO().DisplaySize, false);
  draw_panel("kdx_game_folder_bar", layout.game_folder_bar, COLOR_BAR_FILL, {0.0f, 0.0f},
             [&] { kdx::draw_game_folder_bar(app); });
}

void ScreensDrawer::draw_right_rail(ManagerApp& app) {
  const WindowLayout layout = window_layout(ImGui::GetIO().DisplaySize, false);
  draw_panel("kdx_right_rail", layout.right_rail, COLOR_RAIL_FILL, {14.0f, 14.0f}, [&] { kdx::draw_right_rail(app); });
}

void ScreensDrawer::draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan) {
  footer_drawn_ = true;
  const WindowLayout layout = window_layout(ImGui::GetIO().DisplaySize, true);
  draw_panel("kdx_action_preview_footer", layout.footer, COLOR_BAR_FILL, {24.0f, 10.0f},
             [&] { kdx::draw_action_footer_panel(app, plan); });
}

void ScreensDrawer::draw_central_scroll(ManagerApp& app) {
  // The central area ends above the footer only when the footer step already ran in this frame.
  const WindowLayout layout = window_layout(ImGui::GetIO().DisplaySize, footer_drawn_);
  draw_panel("kdx_central_panel", layout.central, COLOR_PANEL_FILL, {24.0f, 18.0f},
             [&] { kdx::draw_central_scroll(app); });
}

void ScreensDrawer::draw_about_modal(ManagerApp& app, const AboutTexts& texts) { draw_about_box(app, texts); }

bool ScreensDrawer::draw_contact_sheet_modal(ManagerApp&, const ContactSheetView& view,
                                             const std::optional<TextureHandle>& texture) {
  return draw_contact_sheet_viewer(view, texture);
}

}  // namespace kdx
