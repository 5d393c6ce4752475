/*
 * Lays out one fixed-height row by hand: the constructor records the cursor and the available
 * span, each next_left or next_right call moves the cursor to an item's slot and narrows that
 * span, and finish returns the cursor so the row counts as one item.
 */
#include "screens/ui/row.hpp"

namespace kdx {

Row::Row(float height)
    : origin_(ImGui::GetCursorScreenPos()),
      height_(height),
      left_(origin_.x),
      right_(origin_.x + ImGui::GetContentRegionAvail().x) {}

void Row::next_left(ImVec2 size, float space) {
  if (left_started_) left_ += ImGui::GetStyle().ItemSpacing.x;
  left_started_ = true;
  left_ += space;
  // Centred vertically and floored to whole points: a 20-high item in a 32-high row sits 6 points
  // down.
  ImGui::SetCursorScreenPos({left_, origin_.y + IM_FLOOR((height_ - size.y) * 0.5f)});
  left_ += size.x;
}

void Row::next_right(ImVec2 size, float space) {
  if (right_started_) right_ -= ImGui::GetStyle().ItemSpacing.x;
  right_started_ = true;
  right_ -= space + size.x;
  ImGui::SetCursorScreenPos({right_, origin_.y + IM_FLOOR((height_ - size.y) * 0.5f)});
}

float Row::free_width() const {
  const float spacing = left_started_ ? ImGui::GetStyle().ItemSpacing.x : 0.0f;
  return right_ - left_ - spacing;
}

void Row::finish() {
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy({0.0f, height_});
}

void take_full_width() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorMaxPos.x = ImMax(window->DC.CursorMaxPos.x, window->DC.CursorPos.x + ImGui::GetContentRegionAvail().x);
}

}  // namespace kdx
