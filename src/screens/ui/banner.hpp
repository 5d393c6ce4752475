#pragma once
// Banners: a toned frame with a title, a wrapping message and up to two buttons at its right.

#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "screens/ui/colors.hpp"

namespace kdx {

// The banner's main button: its label, drawn as the primary button or as a small one.
struct BannerAction {
  std::string_view label;
  bool primary = false;
};

// What was clicked in a banner this frame.
struct BannerClicks {
  bool action = false;
  bool secondary = false;
  bool operator==(const BannerClicks&) const = default;
};

// The width of the text column for `available` points of content width: the room the buttons
// reserve (8 points a label byte plus 36, at least 100 for the action and 88 for the secondary,
// which also takes 8 points of gap) and 14 points more come off, leaving at least 200; without
// buttons the text takes the whole width.
float banner_text_width(float available, std::optional<BannerAction> action, std::optional<std::string_view> secondary);

// A banner in `tone`: frame, content and the stripe over its left edge.
BannerClicks draw_banner(BadgeTone tone, std::string_view title, std::string_view message,
                         std::optional<BannerAction> action = std::nullopt,
                         std::optional<std::string_view> secondary = std::nullopt);

// The content of a banner's frame, in its accent colour (the tone's text colour).
void draw_banner_body(std::string_view title, std::string_view message, Color accent, std::optional<BannerAction> action,
                      std::optional<std::string_view> secondary, BannerClicks& clicks);

// The text column, `text_width` wide, and the button group of one banner, centred vertically.
void draw_banner_row(float text_width, std::string_view title, Color accent, std::string_view message,
                     std::optional<BannerAction> action, std::optional<std::string_view> secondary, BannerClicks& clicks);

// The title and, 2 points below, the message wrapping within `text_width`.
void draw_banner_title(float text_width, std::string_view title, Color accent, std::string_view message);

// The buttons laid out right to left in `row`, the secondary rightmost, each centred vertically.
void draw_banner_button(std::optional<std::string_view> secondary, bool& secondary_clicked,
                        std::optional<BannerAction> action, bool& action_clicked, const ImRect& row);

}  // namespace kdx
