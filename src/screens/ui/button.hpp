#pragma once
// The interface's buttons: a label in the extra-bold family on a filled, stroked frame.

#include <string_view>

#include "screens/ui/colors.hpp"
#include "screens/ui/response.hpp"

namespace kdx {

struct Stroke {
  float width = 1.0f;
  Color color;
};

struct ButtonStyle {
  float min_height = 0.0f;
  float padding_x = 0.0f;
  float font_size = 12.0f;
  bool clickable = true;
  Color fill;
  Stroke stroke;
  Color text;
};

// The presets; each call chooses the height (`with_min_height`).
inline constexpr ButtonStyle BUTTON_PRIMARY{0.0f, 16.0f, 12.5f, true, COLOR_ACCENT, {1.0f, COLOR_ACCENT}, COLOR_ON_ACCENT};
inline constexpr ButtonStyle BUTTON_SECONDARY{0.0f, 14.0f, 12.0f, true, COLOR_BG_CARD, {1.0f, COLOR_BORDER_STRONG},
                                              COLOR_TEXT_STRONG};
inline constexpr ButtonStyle BUTTON_SMALL{0.0f, 10.0f, 11.0f, true, COLOR_BG_RAISED, {1.0f, COLOR_BORDER_STRONG},
                                          COLOR_TEXT_STRONG};
inline constexpr ButtonStyle BUTTON_PRIMARY_DISABLED{0.0f, 16.0f, 12.5f, false, COLOR_BG_RAISED, {1.0f, COLOR_BORDER},
                                                     COLOR_TEXT_MUTED};
inline constexpr ButtonStyle BUTTON_SECONDARY_DISABLED{0.0f, 14.0f, 12.0f, false, COLOR_BG_DEEP, {1.0f, COLOR_BORDER},
                                                       COLOR_TEXT_MUTED};
inline constexpr ButtonStyle BUTTON_SMALL_DISABLED{0.0f, 10.0f, 11.0f, false, COLOR_BG_DEEP, {1.0f, COLOR_BORDER},
                                                   COLOR_TEXT_MUTED};

constexpr ButtonStyle with_min_height(ButtonStyle style, float min_height) {
  style.min_height = min_height;
  return style;
}

// The size a button of `text` takes: the label's width plus the padding on both sides, and the
// label's height plus 12 points, at least `min_height`.
ImVec2 styled_button_size(std::string_view text, const ButtonStyle& style);

// Adds a button of `text` in `style` at the cursor, its colours the same in every interaction
// state. A button that is not clickable neither reacts to the pointer nor to the keyboard and
// never reports a click. Its id is the text's, within the current id scope.
WidgetResponse draw_styled_button(std::string_view text, const ButtonStyle& style);

class Row;
// A button placed next from the left of `row`, `space` points after the previous item on top of
// the item spacing, at least `min_width` points wide with its label centred; true when clicked.
bool row_button(Row& row, std::string_view text, const ButtonStyle& style, float space = 0.0f, float min_width = 0.0f);

}  // namespace kdx
