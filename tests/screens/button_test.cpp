/*
 * Tests draw_styled_button: its size comes from the label plus padding and a minimum height, it
 * paints its style's fill and stroke, it clicks by pointer or Space only when clickable, and its
 * colours do not change on hover or press. The accessibility descriptions built from the style's
 * clickable flag must mark unavailable buttons as disabled. clicks_from_pointer_and_keyboard runs
 * a fixed sequence of passes and counts how many of them report a click.
 */
#include "screens/ui/button.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>

#include "screens/themed_context.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/fonts.hpp"

namespace kdx {
namespace {

using test::opaque;
using test::Rgba;
using test::ThemedContext;

// Width is the label width plus padding_x on each side, and height is the larger of min_height and
// the label height plus 12. The empty label shows that the minimum alone sets the height.
TEST(StyledButton, SizeIsTheLabelPlusPaddingAndAtLeastTheMinimumHeight) {
  struct Case {
    const char* text;
    ButtonStyle style;
  } cases[] = {
      {"INSTALL STAGE", with_min_height(BUTTON_PRIMARY, 40.0f)},
      {"CANCEL", with_min_height(BUTTON_SECONDARY, 34.0f)},
      {"REMOVE", BUTTON_SMALL},  // no minimum: the label's height plus 12
      {"+ ADD STAGE", with_min_height(BUTTON_PRIMARY_DISABLED, 26.0f)},
      {"", with_min_height(BUTTON_SMALL_DISABLED, 28.0f)},
  };
  ThemedContext context(400, 300);
  for (const Case& c : cases) {
    WidgetResponse response;
    ImVec2 label;
    context.run_window_pass([&] {
      // The label is measured with ArchivoExtraBold at the style's font size, which is the font
      // the button is expected to draw with.
      ImFont* font = family_font(FontFamily::ArchivoExtraBold, c.style.font_size);
      label = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, c.text);
      response = draw_styled_button(c.text, c.style);
    });
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(response.rect.GetWidth(), label.x + 2.0f * c.style.padding_x);
    EXPECT_FLOAT_EQ(response.rect.GetHeight(), std::max(c.style.min_height, label.y + 12.0f));
    // Filled inside, stroked on its edge, in the style's colours whatever the state.
    const RgbaImage image = context.rasterise();
    const auto x = static_cast<std::uint32_t>(response.rect.Min.x), y = static_cast<std::uint32_t>(response.rect.Min.y);
    // The point (2, 2) lies inside the fill, and points 6 along the top and left edges lie on the
    // stroke.
    EXPECT_EQ(image.pixel(x + 2, y + 2), opaque(c.style.fill));
    EXPECT_EQ(image.pixel(x + 6, y), opaque(c.style.stroke.color));
    EXPECT_EQ(image.pixel(x, y + 6), opaque(c.style.stroke.color));
  }
}

// Presses the pointer on `at` and releases it, then presses and releases Space on the item `id`;
// counts the passes in which `draw` reported a click.
int clicks_from_pointer_and_keyboard(ThemedContext& context, ImVec2 at, const char* label,
                                     const std::function<WidgetResponse()>& draw) {
  // The passes run in this order: idle, hover, press, release (the pointer click), pointer moved
  // away, then Space pressed and released on the focused item (the keyboard click).
  int clicks = 0;
  const auto pass = [&] { context.run_window_pass([&] { clicks += draw().clicked; }); };
  pass();
  context.move_mouse(at);
  pass();
  context.set_mouse_down(true);
  pass();
  context.set_mouse_down(false);
  pass();
  // The pointer leaves the window, so the keyboard passes can only be counted for Space.
  context.move_mouse(ImVec2(-100.0f, -100.0f));
  pass();
  // The item is found by the ID ImGui derives from the label in this window, and focusing it lets
  // Space activate it.
  test::focus_item(context, test::window_item_id(context, label));
  context.set_key_down(ImGuiKey_Space, true);
  pass();
  context.set_key_down(ImGuiKey_Space, false);
  pass();
  return clicks;
}

// An enabled button reports exactly two clicks, one by pointer and one by keyboard.
TEST(StyledButton, OnlyAClickableButtonClicksByPointerOrKeyboard) {
  ThemedContext context(400, 300);
  const ImVec2 inside(30.0f, 20.0f);
  EXPECT_EQ(clicks_from_pointer_and_keyboard(context, inside, "+ ADD STAGE",
                                             [] { return draw_styled_button("+ ADD STAGE", with_min_height(BUTTON_PRIMARY, 30.0f)); }),
            2);
  // A separate context keeps focus and pointer state from the first run out of this one.
  ThemedContext disabled(400, 300);
  bool hovered = false;
  EXPECT_EQ(clicks_from_pointer_and_keyboard(disabled, inside, "+ ADD STAGE",
                                             [&] {
                                               const WidgetResponse r = draw_styled_button(
                                                   "+ ADD STAGE", with_min_height(BUTTON_PRIMARY_DISABLED, 30.0f));
                                               hovered |= r.hovered;
                                               return r;
                                             }),
            0);
  // A disabled button must not even report hover while the pointer is over it.
  EXPECT_FALSE(hovered);
}

TEST(StyledButton, ColoursHoldWhenHoveredAndPressedAndUnavailableButtonsSayDisabled) {
  ThemedContext context(400, 300);
  AccessibilitySink sink(context.context());
  const auto draw = [&] {
    const ButtonStyle add = with_min_height(BUTTON_PRIMARY, 30.0f);
    // The description's enabled flag comes from the style's clickable flag, so the description
    // matches what the button does.
    describe_widget(draw_styled_button("+ ADD STAGE", add).rect, add_stage_widget_info(add.clickable));
    const ButtonStyle remove = with_min_height(BUTTON_SMALL_DISABLED, 28.0f);
    describe_widget(draw_styled_button("REMOVE", remove).rect, remove_button_widget_info(remove.clickable, "Col du Bramoset"));
  };
  context.run_window_pass(draw);
  // The point (10, 10) lies inside the first button at the window's top left.
  const Rgba idle = context.rasterise().pixel(10, 10);
  context.move_mouse(ImVec2(30.0f, 20.0f));
  context.run_window_pass(draw);
  context.set_mouse_down(true);
  context.run_window_pass(draw);
  // The colour after hovering and pressing equals the idle colour, so the button has no distinct
  // hover or active fill.
  EXPECT_EQ(context.rasterise().pixel(10, 10), idle);
  EXPECT_EQ(idle, opaque(COLOR_ACCENT));

  ASSERT_EQ(sink.widgets().size(), 2u);
  // BUTTON_PRIMARY is clickable, so its description must equal the enabled one.
  EXPECT_EQ(sink.widgets()[0].info, add_stage_widget_info(true));
  const WidgetDescription* remove = sink.find("Remove Col du Bramoset");
  ASSERT_NE(remove, nullptr);
  // BUTTON_SMALL_DISABLED is not clickable, so its Remove description must be disabled while
  // keeping the Button role.
  EXPECT_FALSE(remove->info.enabled);
  EXPECT_EQ(remove->info.role, WidgetRole::Button);
}

}  // namespace
}  // namespace kdx
