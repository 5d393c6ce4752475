#include "screens/ui/painting.hpp"

#include <gtest/gtest.h>

#include "screens/themed_context.hpp"

namespace kdx {
namespace {

using test::opaque;
using test::Rgba;
using test::ThemedContext;

constexpr Color RED{255, 0, 0};
constexpr Rgba CLEAR = RENDER_CLEAR_COLOR;

RgbaImage paint(const std::function<void(ImDrawList&)>& shapes) {
  ThemedContext context(64, 64);
  context.run_pass([&] { shapes(*ImGui::GetBackgroundDrawList()); });
  return context.rasterise();
}

TEST(DashedRect, EachSideStartsWithADashAtItsFirstCorner) {
  // A 2-point stroke centred on the edges covers the two pixel rows or columns beside each edge.
  const RgbaImage image = paint([](ImDrawList& painter) {
    paint_dashed_rect(painter, ImRect(10, 10, 50, 40), {2.0f, RED}, 8.0f, 6.0f);
  });
  struct Probe {
    std::uint32_t x, y;
    bool dash;
  } probes[] = {
      // Top, left to right: dashes over [10,18), [24,32), [38,46).
      {14, 9, true}, {14, 10, true}, {21, 10, false}, {28, 9, true}, {35, 10, false}, {42, 10, true}, {48, 10, false},
      // Right, top to bottom: [10,18), [24,32), [38,40).
      {49, 14, true}, {50, 14, true}, {50, 21, false}, {50, 28, true}, {50, 35, false},
      // Bottom, right to left: (42,50], (28,36], (14,22].
      {46, 40, true}, {39, 40, false}, {32, 39, true}, {25, 40, false}, {18, 40, true}, {12, 40, false},
      // Left, bottom to top: (32,40], (18,26], (10,12].
      {10, 36, true}, {9, 36, true}, {10, 29, false}, {10, 22, true}, {10, 15, false},
      // Nothing inside.
      {30, 25, false},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(image.pixel(p.x, p.y), p.dash ? opaque(RED) : CLEAR) << p.x << "," << p.y;
}

TEST(CheckMark, IsAnOpenTickThroughItsThreePoints) {
  const RgbaImage image = paint([](ImDrawList& painter) { paint_check_mark(painter, ImVec2(32, 32), 20.0f, RED); });
  // h = 10: the tick runs (23.5, 32.5) -> (30.5, 39) -> (41, 25.5).
  for (auto [x, y] : {std::pair{24u, 32u}, {30u, 38u}, {35u, 33u}, {40u, 26u}}) EXPECT_GT(image.pixel(x, y)[0], 200) << x << "," << y;
  // Open, not filled: the inside of the V and the far corners stay clear.
  for (auto [x, y] : {std::pair{31u, 30u}, {40u, 38u}, {24u, 26u}}) EXPECT_EQ(image.pixel(x, y), CLEAR) << x << "," << y;
}

}  // namespace
}  // namespace kdx
