#include "registry/lower_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kdx {
namespace {

std::u32string lowered(char32_t code_point) {
  const LowerCaseMapping mapping = lower_case_mapping(code_point);
  return std::u32string(mapping.code_points, mapping.size);
}

// The lookup's edges, on every platform; the whole table is checked against ICU on Linux.
TEST(LowerCase, MapsEachCharacterAloneAtTheTableEdges) {
  struct Case {
    char32_t from;
    std::u32string_view to;
  };
  const Case cases[] = {
      {U'A', U"a"},
      {0x00C0, U"\u00E0"},      // the first run
      {0x00DE, U"\u00FE"},      // the run after a gap
      {0x0100, U"\u0101"},      // alternating capital and small letters
      {0x012E, U"\u012F"},      // the last of them
      {0x0130, U"i\u0307"},     // capital I with dot above lengthens
      {0x0178, U"\u00FF"},      // a shift downwards
      {0x212A, U"k"},           // Kelvin sign into ASCII
      {0x03A3, U"\u03C3"},      // no final-sigma rule for a character alone
      {0x1E921, U"\U0001E943"}, // the last run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.from));
    EXPECT_EQ(lowered(c.from), c.to);
  }
}

TEST(LowerCase, LeavesCharactersWithoutMappingAsTheyAre) {
  // Beside A-Z, in a gap between runs, between alternating capitals, after the last run, a
  // surrogate, the last code point and a value beyond Unicode.
  for (char32_t c : {U'[', U'a', char32_t{0x00D7}, char32_t{0x0101}, char32_t{0x1E922}, char32_t{0xD800},
                     char32_t{0x10FFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(lowered(c), std::u32string(1, c));
  }
}

}  // namespace
}  // namespace kdx
