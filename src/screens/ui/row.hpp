#pragma once
// A horizontal row whose items sit centred on its middle line: some left to right from its left
// edge, the rest right to left from its right edge. Each step puts the cursor where the next item
// goes; the caller then adds the item.

#include <imgui.h>
#include <imgui_internal.h>

namespace kdx {

class Row {
 public:
  // A row `height` points high at the cursor, spanning the available width.
  explicit Row(float height);

  // The cursor for an item of `size` after the items already placed from the left, `space` points
  // further on top of the item spacing.
  void next_left(ImVec2 size, float space = 0.0f);
  // The cursor for an item of `size` left of the items already placed from the right.
  void next_right(ImVec2 size, float space = 0.0f);
  // The width between the left items and the right items (after the left item spacing).
  float free_width() const;
  // Moves the cursor below the row, as one item of the row's height.
  void finish();

 private:
  ImVec2 origin_;
  float height_;
  float left_;
  float right_;
  bool left_started_ = false;
  bool right_started_ = false;
};

// Makes the current group take the whole available width, without taking any height.
void take_full_width();

}  // namespace kdx
