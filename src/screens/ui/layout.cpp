#include "screens/ui/layout.hpp"

#include <algorithm>

#include "screens/ui/accessibility.hpp"
#include "screens/ui/badge.hpp"

namespace kdx {

void claim_full_width() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, window->WorkRect.Max.x);
}

void add_horizontal_space(float points) {
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(points, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
}

WrapRow::WrapRow(float item_gap, float line_gap)
    : start_x_(ImGui::GetCursorScreenPos().x),
      max_x_(ImGui::GetCurrentWindow()->WorkRect.Max.x),
      item_gap_(item_gap),
      line_gap_(line_gap) {}

void WrapRow::place(float width) {
  if (first_) {
    first_ = false;
    return;
  }
  ImGui::SameLine(0.0f, item_gap_);
  if (ImGui::GetCursorScreenPos().x + width <= max_x_) return;
  ImGui::NewLine();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.x = start_x_;
  window->DC.CursorPos.y += line_gap_ - ImGui::GetStyle().ItemSpacing.y;
}

void wrapped_badge(WrapRow& row, std::string_view text, const BadgeColors& colors) {
  row.place(measure_text(text, {FontFamily::AzeretBold, 10.5f}).x + 18.0f);
  draw_badge_pill(text, colors);
}

void wrapped_label(WrapRow& row, std::string_view text, const TextStyle& style) {
  row.place(measure_text(text, style).x);
  draw_label(text, style);
}

WidgetResponse draw_text_link(std::string_view id, std::string_view text, const TextStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* font = family_font(style.family, style.size);
  const ImVec2 size = measure_text(text, style);
  WidgetResponse response;
  response.id = widget_id(id);
  response.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(response.rect, response.id)) return response;
  bool held = false;
  response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  describe_widget(response.rect, {WidgetRole::Link, true, std::string(text)});
  ImDrawList* painter = window->DrawList;
  painter->AddText(font, font->FontSize, response.rect.Min, style.color.u32(), text.data(), text.data() + text.size());
  const float underline_y = ImFloor(response.rect.Max.y) - 0.5f;
  painter->AddLine(ImVec2(response.rect.Min.x, underline_y), ImVec2(response.rect.Max.x, underline_y),
                   style.color.u32(), 1.0f);
  return response;
}

void draw_label_at_right(std::string_view text, const TextStyle& style, float right, float top) {
  const ImVec2 size = measure_text(text, style);
  ImGui::SetCursorScreenPos(ImVec2(ImFloor(right - size.x), top));
  draw_label(text, style);
}

}  // namespace kdx
