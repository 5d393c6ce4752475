#include "screens/ui/theme.hpp"

#include "screens/ui/colors.hpp"
#include "screens/ui/fonts.hpp"

namespace kdx {

namespace {

constexpr float WIDGET_CORNER_RADIUS = 4.0f;

// ImGui's dark scheme with the interface's colours. ImGui draws every frame and window border in
// one colour, so the window stroke colour serves both.
ImGuiStyle interface_style() {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  ImVec4* colors = style.Colors;
  const ImVec4 transparent(0.0f, 0.0f, 0.0f, 0.0f);

  colors[ImGuiCol_WindowBg] = COLOR_BG_CARD.vec4();
  colors[ImGuiCol_PopupBg] = COLOR_BG_CARD.vec4();
  colors[ImGuiCol_Border] = COLOR_BORDER_STRONG.vec4();
  colors[ImGuiCol_BorderShadow] = transparent;
  style.WindowBorderSize = 1.0f;
  style.WindowRounding = 6.0f;

  colors[ImGuiCol_Text] = COLOR_TEXT.vec4();
  colors[ImGuiCol_TextSelectedBg] = COLOR_ACCENT_BG.vec4();
  colors[ImGuiCol_Header] = COLOR_ACCENT_BG.vec4();
  colors[ImGuiCol_NavHighlight] = COLOR_ACCENT.vec4();
  colors[ImGuiCol_TableRowBgAlt] = COLOR_BG_DEEP.vec4();

  // Widgets: inactive, hovered and pressed fills; the stroke is one point wide.
  colors[ImGuiCol_FrameBg] = COLOR_BG_DEEP.vec4();
  colors[ImGuiCol_FrameBgHovered] = COLOR_BG_RAISED.vec4();
  colors[ImGuiCol_FrameBgActive] = COLOR_BG_RAISED.vec4();
  colors[ImGuiCol_Button] = COLOR_BG_DEEP.vec4();
  colors[ImGuiCol_ButtonHovered] = COLOR_BG_RAISED.vec4();
  colors[ImGuiCol_ButtonActive] = COLOR_BG_RAISED.vec4();
  colors[ImGuiCol_HeaderHovered] = COLOR_BG_RAISED.vec4();
  colors[ImGuiCol_HeaderActive] = COLOR_BG_RAISED.vec4();
  style.FrameBorderSize = 1.0f;
  style.FrameRounding = WIDGET_CORNER_RADIUS;
  style.GrabRounding = WIDGET_CORNER_RADIUS;

  // The tick of a checkbox in the widgets' foreground colour, the body text's.
  colors[ImGuiCol_CheckMark] = COLOR_TEXT.vec4();

  // Solid scroll bars beside the content. ImGui insets the handle 3 points into the bar's lane on
  // either side, so a lane of 14 points holds the 8-point handle with room on both sides of it; the
  // lane is the faint background and the handle takes the strokes' colours.
  style.ScrollbarSize = 14.0f;
  style.GrabMinSize = 12.0f;
  colors[ImGuiCol_ScrollbarBg] = COLOR_BG_DEEP.vec4();
  colors[ImGuiCol_ScrollbarGrab] = COLOR_BORDER_STRONG.vec4();
  colors[ImGuiCol_ScrollbarGrabHovered] = COLOR_TEXT_MUTED.vec4();
  colors[ImGuiCol_ScrollbarGrabActive] = COLOR_ACCENT.vec4();
  return style;
}

}  // namespace

void setup_theme_and_fonts(ImGuiContext* context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  install_interface_fonts(*ImGui::GetIO().Fonts);
  ImGui::GetStyle() = interface_style();
  ImGui::SetCurrentContext(previous);
}

}  // namespace kdx
