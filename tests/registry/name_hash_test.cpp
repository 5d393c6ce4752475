/*
 * Pins how the name hashes behave. hash_fname and compute_package_id ignore case, and non-ASCII
 * names are lowered per code point and hashed as UTF-16LE. Invalid UTF-8 becomes U+FFFD. Each
 * expected value is either a fixed constant or CityHash64 of a hand-lowered UTF-16 string built by
 * the local helper.
 */
#include "registry/name_hash.hpp"

#include <gtest/gtest.h>

#include "registry/cityhash.hpp"

namespace kdx {
namespace {

// Builds the reference hash by writing each UTF-16 unit low byte first, so u"a" becomes the bytes
// 0x61 0x00, then hashing that byte string with CityHash64.
std::uint64_t city_of_utf16le(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return compute_cityhash64(bytes);
}

TEST(NameHash, KnownValues) {
  EXPECT_EQ(hash_fname("abc"), 0x24a5b3a074e7f369ULL);
  EXPECT_EQ(hash_fname("ABC"), 0x24a5b3a074e7f369ULL);
  EXPECT_EQ(hash_lower_utf16("abc"), 0xa34d8f462f1dfdfeULL);
  EXPECT_EQ(compute_package_id("/Game/Data/Database/Main/Common/DT_Levels"), 0x230aa5a7239b289fULL);
  EXPECT_EQ(compute_package_id("/GAME/data/Database/Main/Common/dt_levels"), 0x230aa5a7239b289fULL);
}

TEST(NameHash, EmptyTextHashesToTheEmptyInput) {
  EXPECT_EQ(hash_fname(""), 0x9ae16a3b2f90404fULL);
  EXPECT_EQ(hash_lower_utf16(""), 0x9ae16a3b2f90404fULL);
  EXPECT_EQ(compute_package_id(""), 0x9ae16a3b2f90404fULL);
}

TEST(NameHash, NonAsciiNameIsHashedWholeInUtf16) {
  EXPECT_EQ(hash_fname("Café"), hash_fname("CAFÉ"));
  // A non-ASCII name is hashed as its whole lowered UTF-16LE form, not as lowered UTF-8 bytes,
  // which the next check tells apart.
  EXPECT_EQ(hash_fname("Café"), city_of_utf16le(u"café"));
  EXPECT_NE(hash_fname("Café"), compute_cityhash64(std::string_view{"café"}));
  // For an all-ASCII name the two functions give different values, so hash_fname does not take the
  // UTF-16 route for every name.
  EXPECT_NE(hash_fname("Levels"), hash_lower_utf16("Levels"));
}

TEST(NameHash, LowerCasingIsFullAndPerCodePoint) {
  struct Case {
    const char* text;
    std::u16string_view lowered;
  };
  const Case cases[] = {
      {"\u0130X", u"i\u0307x"},          // capital I with dot above lengthens to two units
      {"\u03A3\u03A3", u"\u03C3\u03C3"},  // no final-sigma context rule
      {"\u00C9\u00DF", u"\u00E9\u00DF"},  // sharp s has no lower-case change
      {"\U00010400", u"\U00010428"},     // Deseret capital long I above the BMP, a surrogate pair
      {"\u0104\u0118", u"\u0105\u0119"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case goes through both functions, since for these non-ASCII texts they must reach the
    // same UTF-16 hash.
    EXPECT_EQ(hash_lower_utf16(c.text), city_of_utf16le(c.lowered));
    EXPECT_EQ(hash_fname(c.text), city_of_utf16le(c.lowered));
  }
}

TEST(NameHash, BrokenUtf8BecomesReplacementCharacter) {
  // The invalid byte 0xFF becomes U+FFFD, while the A before it is still lowered.
  EXPECT_EQ(hash_lower_utf16("A\xFF"), city_of_utf16le(u"a\uFFFD"));
}

}  // namespace
}  // namespace kdx
