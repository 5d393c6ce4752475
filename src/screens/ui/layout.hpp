#pragma once
// Layout helpers over ImGui's cursor: claiming a width, rows whose items wrap onto further lines,
// items placed at the right end of a row, and frameless text links.

#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/records/signature_status.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/response.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

// Makes the enclosing group (a frame's content) span the whole available width.
void claim_full_width();

// Moves the cursor right by `points` on the current line, as the next item's leading space.
void add_horizontal_space(float points);

// A horizontal row whose items move to the next line when the width runs out, each centred
// vertically on its line. Each item is placed with `place` before it is drawn; `finish` moves the
// cursor below the row.
class WrapRow {
 public:
  // `item_gap` is the gap between two items of a line and `line_gap` the vertical gap between
  // wrapped lines; a line is at least `line_height` high. The row ends at the available width.
  explicit WrapRow(float item_gap = 4.0f, float line_gap = 4.0f, float line_height = 0.0f);
  // The width of one whole line.
  float line_width() const { return max_x_ - start_.x; }
  // Puts the cursor where an item of `size` goes: beside the previous one when it fits, else at
  // the start of a new line. A stated `space` replaces the item gap and comes on top of the item
  // spacing. An item as wide as the row or wider keeps its line to itself.
  void place(ImVec2 size, std::optional<float> space = std::nullopt);
  // Moves the cursor below the row, as one item as high as its lines.
  void finish();

 private:
  void start_new_line();

  ImVec2 start_;
  float max_x_;
  float item_gap_;
  float line_gap_;
  float min_line_height_;
  float line_top_;
  float line_height_;
  bool line_empty_ = true;
  bool line_full_ = false;
};

// A badge, a verdict badge and a label placed in a wrapping row. A badge wider than the row is cut
// short with an ellipsis; a label wider than the row wraps on lines of its own.
void wrapped_badge(WrapRow& row, std::string_view text, const BadgeColors& colors);
void wrapped_verification_badge(WrapRow& row, const SignatureStatus& status);
void wrapped_label(WrapRow& row, std::string_view text, const TextStyle& style,
                   std::optional<float> space = std::nullopt);

// A frameless text in `style`, underlined, that reacts like a button. Its widget id is `id`
// within the current id scope, whatever the text says.
WidgetResponse draw_text_link(std::string_view id, std::string_view text, const TextStyle& style);

// A label at the right end of the current line, `right` being the line's right edge; takes no room
// beyond its own.
void draw_label_at_right(std::string_view text, const TextStyle& style, float right, float top);

}  // namespace kdx
