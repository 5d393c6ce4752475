/*
 * Measures and draws the custom buttons. styled_button_size derives the size from the label and
 * the style. draw_styled_button reserves an ImGui item of that size and paints the fill, the
 * stroke and the centred label. row_button widens a style to a minimum width before placing it in
 * a Row.
 */
#include "screens/ui/button.hpp"

#include <algorithm>
#include <cfloat>

#include "screens/ui/fonts.hpp"
#include "screens/ui/row.hpp"

namespace kdx {

namespace {

constexpr float BUTTON_CORNER_RADIUS = 4.0f;
constexpr float BUTTON_PADDING_Y = 6.0f;

ImVec2 label_size(ImFont* font, std::string_view text) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

}  // namespace

ImVec2 styled_button_size(std::string_view text, const ButtonStyle& style) {
  const ImVec2 label = label_size(family_font(FontFamily::ArchivoExtraBold, style.font_size), text);
  // Example: a 60 by 15 label with padding_x 16 and min_height 34 gives a width of 92 and a height
  // of max(34, 27) = 34.
  return {label.x + 2.0f * style.padding_x, std::max(style.min_height, label.y + 2.0f * BUTTON_PADDING_Y)};
}

WidgetResponse draw_styled_button(std::string_view text, const ButtonStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* font = family_font(FontFamily::ArchivoExtraBold, style.font_size);
  const ImVec2 label = label_size(font, text);
  const ImVec2 size = styled_button_size(text, style);
  WidgetResponse response;
  // The id comes from the label text, so two buttons with the same label in one id scope share an
  // id.
  response.id = widget_id(text);
  response.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);

  ImGui::ItemSize(size);
  // The disabled flag is pushed around ItemAdd so that ImGui registers a non-clickable button as
  // disabled. It is popped before the early return, which keeps the item-flag stack balanced.
  ImGui::PushItemFlag(ImGuiItemFlags_Disabled, !style.clickable);
  const bool visible = ImGui::ItemAdd(response.rect, response.id);
  if (visible && style.clickable) {
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  }
  ImGui::PopItemFlag();
  // A clipped button skips painting but has already taken its layout space.
  if (!visible) return response;

  ImDrawList* painter = window->DrawList;
  const ImRect& r = response.rect;
  painter->AddRectFilled(r.Min, r.Max, style.fill.u32(), BUTTON_CORNER_RADIUS);
  painter->AddRect(r.Min, r.Max, style.stroke.color.u32(), BUTTON_CORNER_RADIUS, 0, style.stroke.width);
  // The label is centred on both axes, and ImFloor snaps it to whole pixels.
  const ImVec2 text_pos = r.Min + ImFloor((size - label) * 0.5f);
  painter->AddText(font, font->FontSize, text_pos, style.text.u32(), text.data(), text.data() + text.size());
  return response;
}

bool row_button(Row& row, std::string_view text, const ButtonStyle& style, float space, float min_width) {
  ImVec2 size = styled_button_size(text, style);
  ButtonStyle widened = style;
  if (size.x < min_width) {
    // The extra width is split as padding on both sides, so the label stays centred: a 70-point
    // button with a min_width of 100 gets 15 more points of padding on each side.
    widened.padding_x += (min_width - size.x) * 0.5f;
    size.x = min_width;
  }
  // The row positions the cursor for this size before the button is drawn there, so the widened
  // style must produce the same size.
  row.next_left(size, space);
  return draw_styled_button(text, widened).clicked;
}

}  // namespace kdx
