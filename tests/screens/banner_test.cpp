/*
 * Tests banner layout and input: how much width banner_text_width gives the text, where the frame,
 * stripe, text and primary button land in pixels, and which button a click reports. draw_in runs
 * one window pass and captures the banner's returned clicks and its item rect. click drives three
 * passes (hover, press, release), because a click is only reported on release.
 */
#include "screens/ui/banner.hpp"

#include <gtest/gtest.h>

#include "screens/themed_context.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/text.hpp"

namespace kdx {
namespace {

using test::opaque;
using test::ThemedContext;

// With no buttons, the text gets the whole available width even when it is below 200 points; with
// buttons, each case comment works out its reserved width.
TEST(Banner, TextWidthLeavesRoomForTheButtons) {
  struct Case {
    float available;
    std::optional<BannerAction> action;
    std::optional<std::string_view> secondary;
    float expected;
  } cases[] = {
      {600, BannerAction{"RECHECK NOW", true}, std::nullopt, 462},        // 600 - 124 - 14
      {300, BannerAction{"OPEN ~MODS", false}, "RECHECK", 200},           // 216 reserved: the minimum wins
      {800, BannerAction{"OPEN ~MODS", false}, "RECHECK", 570},           // 800 - (116 + 100) - 14
      {600, BannerAction{"RECHECK", false}, std::nullopt, 486},           // 92 raised to 100
      {600, std::nullopt, "RECHECK", 486},                                // a secondary alone: 92 + 8
      {600, std::nullopt, std::nullopt, 600},
      {150, std::nullopt, std::nullopt, 150},
  };
  // The available width is streamed so that a failure names its case.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(banner_text_width(c.available, c.action, c.secondary), c.expected) << c.available;
}

// This holds what one pass returned, together with the rectangle of the last item submitted, which
// is the banner's outer frame.
struct Drawn {
  BannerClicks clicks;
  ImRect outer;
};

// The item rect must be read inside the pass, right after draw, before any other item replaces it
// as the last item.
Drawn draw_in(ThemedContext& context, const std::function<BannerClicks()>& draw) {
  Drawn drawn;
  context.run_window_pass([&] {
    drawn.clicks = draw();
    drawn.outer = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  return drawn;
}

// Clicks at `at` over three passes and gives what the banner returned in the last one.
BannerClicks click(ThemedContext& context, ImVec2 at, const std::function<BannerClicks()>& draw) {
  // The pointer moves over the target in its own pass first, so the item is already hovered when
  // the button goes down.
  context.move_mouse(at);
  draw_in(context, draw);
  // The press and the release fall in separate passes; only the releasing pass reports the click,
  // so that pass's result is the one returned.
  context.set_mouse_down(true);
  draw_in(context, draw);
  context.set_mouse_down(false);
  return draw_in(context, draw).clicks;
}

// The message is long enough to wrap inside a 458-point column, which makes the text, not the
// buttons, set the banner's height.
const std::string_view LONG_MESSAGE =
    "Assetto Corsa Rally changed since the last verified build. The menu registry layout may have changed, so "
    "check for a manager update before installing or removing stages.";

TEST(Banner, LaysOutFrameStripeAndWrappedTextWithinTheTextWidth) {
  ThemedContext context(640, 240);
  const BadgeColors warn = badge_tone_colors(BadgeTone::Warn);
  const auto draw = [] {
    return draw_banner(BadgeTone::Warn, "GAME UPDATED", LONG_MESSAGE, BannerAction{"RECHECK NOW", true});
  };
  float column = 0.0f;
  // This measures the expected text column height: the title in ArchivoBlack at 12.5, the item
  // spacing, 2 more points, and the message wrapped at 458.
  context.run_window_pass([&] {
    column = measure_text("GAME UPDATED", {FontFamily::ArchivoBlack, 12.5f, warn.text}).y +
             ImGui::GetStyle().ItemSpacing.y + 2.0f +
             measure_text(LONG_MESSAGE, {FontFamily::Proportional, 12.5f, COLOR_TEXT_STRONG}, 458.0f).y;
  });
  const Drawn drawn = draw_in(context, draw);
  // The window's content is 624 points wide (padding 8 each side); the frame's 28 points of margin
  // leave 596, and the text column 596 - 124 - 14 = 458.
  EXPECT_FLOAT_EQ(drawn.outer.Min.x, 8.0f);
  EXPECT_FLOAT_EQ(drawn.outer.Max.x, 632.0f);
  EXPECT_GT(column, 34.0f);  // the message wraps onto a second line, so the text sets the height
  EXPECT_NEAR(drawn.outer.GetHeight(), 10.0f + column + 10.0f, 1.0f);  // ImGui keeps lines on whole points

  const RgbaImage image = context.rasterise();
  const auto top = static_cast<std::uint32_t>(drawn.outer.Min.y);
  // The top row carries the stroke and the row below it the fill, as the badge tests also check.
  EXPECT_EQ(image.pixel(100, top), opaque(warn.stroke));
  EXPECT_EQ(image.pixel(100, top + 1), opaque(warn.fill));
  EXPECT_EQ(image.pixel(9, top + 10), opaque(warn.text));  // the stripe over the left edge
  EXPECT_EQ(image.pixel(12, top + 10), opaque(warn.fill));
  // The primary button stands at the right margin, centred on the row.
  const auto centre = static_cast<std::uint32_t>(drawn.outer.GetCenter().y);
  // The primary button's right edge is 12 points inside the frame. Three points to its left show
  // the accent fill, and three to its right show the banner's fill.
  EXPECT_EQ(image.pixel(632 - 12 - 3, centre), opaque(COLOR_ACCENT));
  EXPECT_EQ(image.pixel(632 - 12 + 3, centre), opaque(warn.fill));
}

// Geometry is measured in one context and clicks are made in a fresh one, so hover or press state
// left from the measuring passes cannot affect them.
TEST(Banner, ReportsWhichButtonWasClicked) {
  const auto both = [] {
    return draw_banner(BadgeTone::Error, "COMPETING REGISTRY", "Park it or include it.", BannerAction{"OPEN ~MODS", false},
                       std::string_view("RECHECK"));
  };
  ThemedContext measure(640, 200);
  const Drawn drawn = draw_in(measure, both);
  float secondary_width = 0.0f;
  // The width is measured with the style the test expects the banner to give its secondary button:
  // BUTTON_SMALL with a minimum height of 30.
  measure.run_window_pass([&] { secondary_width = styled_button_size("RECHECK", with_min_height(BUTTON_SMALL, 30.0f)).x; });
  const float y = drawn.outer.GetCenter().y;
  const float right = drawn.outer.Max.x - 12.0f;
  // The primary button ends to the left of the secondary button, separated from it by one item
  // spacing plus 6 points.
  const float action_right = right - secondary_width - ImGuiStyle().ItemSpacing.x - 6.0f;

  ThemedContext context(640, 200);
  // Four points inside the right edge lands on the secondary button, which reports only the second
  // flag.
  EXPECT_EQ(click(context, ImVec2(right - 4.0f, y), both), (BannerClicks{false, true}));
  EXPECT_EQ(click(context, ImVec2(action_right - 4.0f, y), both), (BannerClicks{true, false}));
  EXPECT_EQ(click(context, ImVec2(action_right + 3.0f, y), both), (BannerClicks{false, false}));  // the gap

  const auto plain = [] { return draw_banner(BadgeTone::Ok, "INSTALLED", "Safe to launch."); };
  // A banner without buttons reports no click even when clicked in its middle.
  EXPECT_EQ(click(context, drawn.outer.GetCenter(), plain), (BannerClicks{false, false}));
}

}  // namespace
}  // namespace kdx
