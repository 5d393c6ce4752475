#pragma once
// Badges: a short text in the bold monospace family on a rounded pill.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "core/records/signature_status.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/response.hpp"

namespace kdx {

// A text laid out on one line in one font and colour, ready to paint.
struct LaidOutText {
  ImFont* font = nullptr;
  std::string text;
  ImVec2 size;
  Color color;
};

struct BadgeLayout {
  LaidOutText text;
  WidgetResponse response;  // its rect is the pill's
};

// The size of the pill of `text`.
ImVec2 badge_pill_size(std::string_view text);

// `text`, cut short with an ellipsis when its pill would be wider than `max_width`.
std::string shorten_badge_text(std::string_view text, float max_width);

// Lays `text` out in `azeret-bold` at 10.5 points and allocates the pill around it, listening as
// `sense` says.
BadgeLayout layout_badge_text(std::string_view text, Color text_color, Sense sense);

// Paints the pill over `rect` (fill, a one-point stroke inside its edge) and the text inside it;
// nothing when `rect` lies outside the painter's clip rectangle.
void paint_badge_pill(ImDrawList& painter, const ImRect& rect, const LaidOutText& text, const BadgeColors& colors);

// A badge that senses hovering only.
void draw_badge_pill(std::string_view text, const BadgeColors& colors);

// The colours of a surface badge: those of "SNOW", "GRAVEL" or "TARMAC" when the label is one of
// them in any letter case, else the neutral raised triple.
BadgeColors surface_badge_colors(std::optional<std::string_view> label);

// The text of the verdict badge of `status`.
std::string_view verification_badge_text(const SignatureStatus& status);

// The verdict badge of a pack or an installed stage.
void draw_verification_badge(const SignatureStatus& status);

}  // namespace kdx
