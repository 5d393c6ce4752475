/*
 * Checks Cursor, which reads values from a byte buffer as expected results and fails a short read
 * with its offset, wanted and available counts. Also checks KDX_TRY, which returns the first
 * failure out of the enclosing function.
 */
#include "base/cursor.hpp"

#include <gtest/gtest.h>

#include "base/endian.hpp"
#include "base/try.hpp"

namespace kdx {
namespace {

TEST(Cursor, ReadsEveryWidthInBothByteOrders) {
  Bytes b;
  push_u8(b, 0x01);
  push_u16_le(b, 0x0302);
  push_u24_le(b, 0x060504);
  push_u32_le(b, 0x0A090807);
  // u40_be is big-endian, so it is written with the matching big-endian push.
  push_u40_be(b, 0x0B0C0D0E0FULL);
  push_u64_le(b, 0x1716151413121110ULL);
  push_f32_le(b, 1.5f);
  push_f64_le(b, -2.25);
  Cursor c(b);
  EXPECT_EQ(*c.u8(), 0x01);
  EXPECT_EQ(*c.u16_le(), 0x0302);
  EXPECT_EQ(*c.u24_le(), 0x060504u);
  EXPECT_EQ(*c.u32_le(), 0x0A090807u);
  EXPECT_EQ(*c.u40_be(), 0x0B0C0D0E0FULL);
  EXPECT_EQ(*c.u64_le(), 0x1716151413121110ULL);
  EXPECT_EQ(*c.f32_le(), 1.5f);
  EXPECT_EQ(*c.f64_le(), -2.25);
  EXPECT_TRUE(c.at_end());
}

// After two bytes, a four-byte read with one byte left fails at offset 2 and leaves the position
// there. bytes(SIZE_MAX) must fail rather than overflow the bounds check, and seek takes the end
// position 3 but nothing past it.
TEST(Cursor, ShortReadFailsWithoutMoving) {
  Bytes b = {1, 2, 3};
  Cursor c(b);
  ASSERT_TRUE(c.u16_le());
  auto r = c.u32_le();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().offset, 2u);
  EXPECT_EQ(r.error().wanted, 4u);
  EXPECT_EQ(r.error().available, 1u);
  EXPECT_EQ(c.position(), 2u);
  EXPECT_FALSE(c.bytes(SIZE_MAX));
  EXPECT_FALSE(c.seek(4));
  EXPECT_TRUE(c.seek(3));
}

tl::expected<std::uint32_t, ShortRead> sum_two(Cursor& c) {
  auto a = KDX_TRY(c.u16_le());
  auto b = KDX_TRY(c.u16_le());
  return a + b;
}

TEST(Try, PropagatesTheFirstFailure) {
  Bytes ok = {1, 0, 2, 0};
  Cursor c1(ok);
  EXPECT_EQ(*sum_two(c1), 3u);
  Bytes short_input = {1, 0, 2};
  Cursor c2(short_input);
  auto r = sum_two(c2);
  ASSERT_FALSE(r);
  // The failure comes from the second read, at offset 2.
  EXPECT_EQ(r.error().offset, 2u);
}

}  // namespace
}  // namespace kdx
