#pragma once
// Layout helpers over ImGui's cursor: claiming a width, rows whose items wrap onto further lines,
// items placed at the right end of a row, and frameless text links.

#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "screens/ui/colors.hpp"
#include "screens/ui/response.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

// Makes the enclosing group (a frame's content) span the whole available width.
void claim_full_width();

// Moves the cursor right by `points` on the current line, as the next item's leading space.
void add_horizontal_space(float points);

// A horizontal row whose items move to the next line when the width runs out. Each item is placed
// with `place` before it is drawn.
class WrapRow {
 public:
  // `line_gap` is the vertical gap between wrapped lines; the row ends at the available width.
  explicit WrapRow(float item_gap = 4.0f, float line_gap = 4.0f);
  // Puts the cursor where an item `width` wide goes: beside the previous one when it fits.
  void place(float width);

 private:
  float start_x_;
  float max_x_;
  float item_gap_;
  float line_gap_;
  bool first_ = true;
};

// A badge, and a label on one line, each placed in a wrapping row.
void wrapped_badge(WrapRow& row, std::string_view text, const BadgeColors& colors);
void wrapped_label(WrapRow& row, std::string_view text, const TextStyle& style);

// A frameless text in `style`, underlined, that reacts like a button. Its widget id is `id`
// within the current id scope, whatever the text says.
WidgetResponse draw_text_link(std::string_view id, std::string_view text, const TextStyle& style);

// A label at the right end of the current line, `right` being the line's right edge; takes no room
// beyond its own.
void draw_label_at_right(std::string_view text, const TextStyle& style, float right, float top);

}  // namespace kdx
