/*
 * Tests the badge helpers: case-insensitive surface colour matching, the pill's size and painted
 * pixels, pills that fall outside the clip area, and the verification verdict badges. Expected
 * sizes come from badge_text_size, which measures with the font the badge is expected to use.
 * Pixel checks rasterise the ThemedContext after a window pass.
 */
#include "screens/ui/badge.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "screens/themed_context.hpp"
#include "screens/ui/fonts.hpp"

namespace kdx {
namespace {

using test::opaque;
using test::ThemedContext;

// These are the expected colour triples for each recognised surface word; PLAIN, built from theme
// colours, is what any other label gets.
constexpr BadgeColors SNOW{{22, 44, 52}, {142, 227, 245}, {43, 92, 107}};
constexpr BadgeColors GRAVEL{{46, 35, 20}, {242, 180, 77}, {110, 79, 30}};
constexpr BadgeColors TARMAC{{23, 37, 56}, {122, 184, 245}, {45, 77, 115}};
constexpr BadgeColors PLAIN{COLOR_BG_RAISED, COLOR_TEXT, COLOR_BORDER_STRONG};

// A label matches only if it is the whole word with no extra characters; case folding applies only
// to ASCII letters, and both a missing label and an empty one fall back to PLAIN.
TEST(SurfaceBadgeColors, MatchTheWordInAnyCaseAndNothingElse) {
  struct Case {
    std::optional<std::string_view> label;
    BadgeColors expected;
  } cases[] = {
      {"SNOW", SNOW}, {"snow", SNOW}, {"sNoW", SNOW}, {"Gravel", GRAVEL}, {"tarmac", TARMAC},
      {std::nullopt, PLAIN}, {"", PLAIN}, {" snow", PLAIN}, {"snow ", PLAIN}, {"SNOWY", PLAIN}, {"SNO", PLAIN},
      {"SNÖW", PLAIN}, {"ſnow", PLAIN},  // only ASCII letters change case
      {"ICE", PLAIN},
  };
  // The label, or "(none)" when it is absent, is streamed so that a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(surface_badge_colors(c.label), c.expected) << (c.label ? *c.label : "(none)");
}

// This gives single-line text size: a maximum width of FLT_MAX and a wrap width of 0 keep ImGui
// from wrapping.
ImVec2 badge_text_size(std::string_view text) {
  ImFont* font = family_font(FontFamily::AzeretBold, 10.5f);
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// The pill is expected to be 18 points wider and 6 points taller than its text. Example: a text
// size of 50 x 13 gives a 68 x 19 item rect.
TEST(Badge, TakesTheTextPlusPaddingAndPaintsThePill) {
  ThemedContext context(300, 100);
  ImRect rect;
  ImVec2 text;
  context.run_window_pass([&] {
    text = badge_text_size("12.4 KM");
    draw_badge_pill("12.4 KM", SNOW);
    rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  EXPECT_FLOAT_EQ(rect.GetWidth(), text.x + 18.0f);
  EXPECT_FLOAT_EQ(rect.GetHeight(), text.y + 6.0f);
  const RgbaImage image = context.rasterise();
  // These coordinates sample the horizontal centre of the pill's top row, where the rounded ends
  // cannot interfere.
  const auto x = static_cast<std::uint32_t>(rect.GetCenter().x), y = static_cast<std::uint32_t>(rect.Min.y);
  EXPECT_EQ(image.pixel(x, y), opaque(SNOW.stroke));      // the stroke lies inside the edge
  EXPECT_EQ(image.pixel(x, y + 1), opaque(SNOW.fill));    // above the text, which starts 3 points down
  EXPECT_EQ(image.pixel(x, y - 1), opaque(COLOR_BG_CARD));  // the window around it
}

// A cursor Y of 400 in a 100-point-high window lies below the visible area.
TEST(Badge, OutsideTheVisibleAreaTakesItsPlaceButPaintsNothing) {
  ThemedContext context(300, 100);
  int vertices_before = 0, vertices_after = 0;
  float cursor_after = 0.0f, height = 0.0f;
  context.run_window_pass([&] {
    height = badge_text_size("DRAFT").y + 6.0f;
    ImGui::SetCursorPosY(400.0f);
    vertices_before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    draw_badge_pill("DRAFT", GRAVEL);
    vertices_after = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    cursor_after = ImGui::GetCursorPosY();
  });
  // An unchanged vertex count shows that nothing was drawn, while the cursor check shows the pill
  // still took its layout height.
  EXPECT_EQ(vertices_after, vertices_before);
  EXPECT_FLOAT_EQ(cursor_after, std::floor(400.0f + height + ImGuiStyle().ItemSpacing.y));  // ImGui keeps the cursor on whole points

  // Painting straight onto a painter clipped elsewhere adds nothing either.
  context.run_window_pass([&] {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const int before = painter->VtxBuffer.Size;
    // The rectangle at (500, 500) lies outside the 300 x 100 window's clip rectangle.
    paint_badge_pill(*painter, ImRect(500, 500, 560, 520), {family_font(FontFamily::AzeretBold, 10.5f), "X", {}, {}},
                     GRAVEL);
    vertices_after = painter->VtxBuffer.Size - before;
  });
  EXPECT_EQ(vertices_after, 0);
}

// Each SignatureStatus variant must show exactly its verdict text, which the width check confirms
// against the measured text, and must fill with its tone's colour.
TEST(Badge, VerdictsShowTheirTextInTheirTone) {
  struct Case {
    SignatureStatus status;
    std::string_view text;
    BadgeTone tone;
  } cases[] = {
      {OfficialVerified{"Brightpine", "00"}, "VERIFIED · OFFICIAL", BadgeTone::Ok},
      {CatalogVerified{"t", "m", "2026-12-01"}, "VERIFIED · CATALOG", BadgeTone::Ok},
      {CommunitySigned{"s", "11"}, "UNVERIFIED · UNTRUSTED KEY", BadgeTone::Warn},
      {Unsigned{}, "UNVERIFIED · EXTERNAL SOURCE", BadgeTone::Warn},
  };
  for (const Case& c : cases) {
    // Each case uses a new context, so each rasterised image holds only that case's badge.
    ThemedContext context(400, 80);
    ImRect rect;
    ImVec2 text;
    context.run_window_pass([&] {
      text = badge_text_size(c.text);
      draw_verification_badge(c.status);
      rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(rect.GetWidth(), text.x + 18.0f);
    const auto x = static_cast<std::uint32_t>(rect.GetCenter().x), y = static_cast<std::uint32_t>(rect.Min.y);
    // The pixel one row below the top is inside the stroke, where the fill shows.
    EXPECT_EQ(context.rasterise().pixel(x, y + 1), opaque(badge_tone_colors(c.tone).fill));
  }
}

}  // namespace
}  // namespace kdx
