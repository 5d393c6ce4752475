#include "app/app_icon.hpp"

#include <gtest/gtest.h>

#include "app/image_decode.hpp"

namespace kdx {
namespace {

TEST(AppIcon, DecodesTo256SquarePixelsOnATransparentCorner) {
  auto icon = decode_image_rgba(app_icon_png());
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  auto alpha = [&](std::size_t x, std::size_t y) { return icon->pixels[(y * 256 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);        // the rounded tile leaves the corners clear
  EXPECT_EQ(alpha(128, 128), 255);  // and covers the middle
}

}  // namespace
}  // namespace kdx
