/*
 * Layout helpers on ImGui's cursor. WrapRow places items left to right, starts a new line when the
 * next item would pass the work rectangle's right edge, and centres each item vertically in its
 * line. Each wrapped_* function measures its item, lets the row move the cursor, then draws. The
 * row's height is reserved only by finish(), which must follow the last item. draw_text_link
 * builds an underlined, clickable label from ImGui's item and button behaviour.
 */
#include "screens/ui/layout.hpp"

#include <algorithm>

#include "screens/ui/accessibility.hpp"
#include "screens/ui/badge.hpp"

namespace kdx {

void claim_full_width() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Pushing the content extent out to the work edge makes an enclosing group, such as a Frame,
  // measure full width even when its content is narrower.
  window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, window->WorkRect.Max.x);
}

void add_horizontal_space(float points) {
  // Zero spacing on both sides makes the gap exactly `points` wide, with no ItemSpacing added.
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(points, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
}

WrapRow::WrapRow(float item_gap, float line_gap, float line_height)
    : start_(ImGui::GetCursorScreenPos()),
      max_x_(ImGui::GetCurrentWindow()->WorkRect.Max.x),
      item_gap_(item_gap),
      line_gap_(line_gap),
      min_line_height_(line_height),
      line_top_(start_.y),
      line_height_(line_height) {}

void WrapRow::start_new_line() {
  // The next line starts below the tallest item of this one plus the line gap, and its height
  // resets to the row's minimum.
  line_top_ = IM_FLOOR(line_top_ + line_height_) + line_gap_;
  line_height_ = min_line_height_;
  line_empty_ = true;
  line_full_ = false;
}

void WrapRow::place(ImVec2 size, std::optional<float> space) {
  const float gap = space ? *space + ImGui::GetStyle().ItemSpacing.x : item_gap_;
  // The previous item ends where ImGui laid it out, which may be a little past its measured width.
  const float after_previous = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + gap;
  // The first item of a line is never wrapped, even if it is too wide. An item that filled a whole
  // line forces the next item onto a new line.
  if (!line_empty_ && (line_full_ || after_previous + size.x > max_x_)) start_new_line();
  const float x = line_empty_ ? start_.x : after_previous;
  line_height_ = std::max(line_height_, size.y);
  ImGui::SetCursorScreenPos(ImVec2(x, line_top_ + IM_FLOOR(std::max(0.0f, line_height_ - size.y) * 0.5f)));
  line_full_ = size.x >= line_width();
  line_empty_ = false;
}

void WrapRow::finish() {
  // One Dummy from the row's start to the bottom of its last line gives the layout the row's full
  // height.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy(ImVec2(0.0f, line_top_ + line_height_ - start_.y));
}

void wrapped_badge(WrapRow& row, std::string_view text, const BadgeColors& colors) {
  // Shortened to one line's width, so a single pill never overflows the row.
  const std::string shown = shorten_badge_text(text, row.line_width());
  row.place(badge_pill_size(shown));
  draw_badge_pill(shown, colors);
}

void wrapped_verification_badge(WrapRow& row, const SignatureStatus& status) {
  row.place(badge_pill_size(verification_badge_text(status)));
  draw_verification_badge(status);
}

void wrapped_label(WrapRow& row, std::string_view text, const TextStyle& style, std::optional<float> space) {
  const float line = row.line_width();
  const ImVec2 size = measure_text(text, style);
  if (size.x <= line) {
    row.place(size, space);
    return draw_label(text, style);
  }
  // A label wider than a line takes the whole line and wraps within it, at the height its wrapped
  // text measures.
  row.place(ImVec2(line, measure_text_keeping_sizes(text, style, line).y), space);
  draw_label_keeping_sizes(text, style, line);
}

WidgetResponse draw_text_link(std::string_view id, std::string_view text, const TextStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* font = family_font(style.family, style.size);
  const ImVec2 size = measure_text(text, style);
  WidgetResponse response;
  response.id = widget_id(id);
  response.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  // A clipped or rejected item returns with clicked false and draws nothing.
  if (!ImGui::ItemAdd(response.rect, response.id)) return response;
  bool held = false;
  response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  describe_widget(response.rect, {WidgetRole::Link, true, std::string(text)});
  ImDrawList* painter = window->DrawList;
  painter->AddText(font, font->FontSize, response.rect.Min, style.color.u32(), text.data(), text.data() + text.size());
  // The underline runs half a pixel above the floored bottom, so the one-point line falls on a
  // whole pixel row.
  const float underline_y = ImFloor(response.rect.Max.y) - 0.5f;
  painter->AddLine(ImVec2(response.rect.Min.x, underline_y), ImVec2(response.rect.Max.x, underline_y),
                   style.color.u32(), 1.0f);
  return response;
}

void draw_label_at_right(std::string_view text, const TextStyle& style, float right, float top) {
  const ImVec2 size = measure_text(text, style);
  // The left edge is floored so the text starts on a whole pixel.
  ImGui::SetCursorScreenPos(ImVec2(ImFloor(right - size.x), top));
  draw_label(text, style);
}

}  // namespace kdx
