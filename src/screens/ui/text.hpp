#pragma once
// Labels in the interface's fonts and the spaces between elements.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "screens/ui/colors.hpp"
#include "screens/ui/fonts.hpp"

namespace kdx {

struct TextStyle {
  FontFamily family = FontFamily::Proportional;
  float size = 12.5f;
  Color color = COLOR_TEXT;
};

// The size `text` takes in `style`, on one line or wrapped within `wrap_width` points when that is
// positive.
ImVec2 measure_text(std::string_view text, const TextStyle& style, float wrap_width = 0.0f);

// A label of `text` (never read as a format), on one line or wrapped within `wrap_width` points
// from the cursor when that is positive.
void draw_label(std::string_view text, const TextStyle& style, float wrap_width = 0.0f);

// The lines of `text` wrapped within `width` points in `style`: broken only at blanks, never
// between a number and its unit ("184.0 MB", "0 B"), the blanks at a break dropped; a word wider
// than the width is cut where the width ends.
std::vector<std::string_view> wrap_keeping_sizes(std::string_view text, const TextStyle& style, float width);
// The size of `text` on those lines, and a label of it.
ImVec2 measure_text_keeping_sizes(std::string_view text, const TextStyle& style, float width);
void draw_label_keeping_sizes(std::string_view text, const TextStyle& style, float width);

// `text`, cut short with an ellipsis when it is wider than `max_width` in `style`.
std::string shorten_with_ellipsis(std::string_view text, const TextStyle& style, float max_width);

// A label of `text` wrapped within `width` points from `left`, each line centred in that width.
void draw_centred_label(std::string_view text, const TextStyle& style, float left, float width);

// Moves the layout down by `points` on top of the item spacing between two elements.
void add_space(float points);

}  // namespace kdx
