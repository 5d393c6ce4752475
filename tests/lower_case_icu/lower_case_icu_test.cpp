// The lower-case table against ICU itself, over every code point: both builds of the program
// lower-case names with the table, so it must give ICU's root-locale full lower-case mapping of
// each character taken alone. Linux only, the one place ICU is linked.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <string>

#include "registry/lower_case.hpp"

namespace kdx {
namespace {

std::u32string icu_lower(char32_t code_point) {
  icu::UnicodeString text(static_cast<UChar32>(code_point));
  text.toLower(icu::Locale::getRoot());
  std::u32string out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(text.char32At(i)));
  return out;
}

std::u32string table_lower(char32_t code_point) {
  const LowerCaseMapping lowered = lower_case_mapping(code_point);
  return std::u32string(lowered.code_points, lowered.size);
}

TEST(LowerCaseTable, EqualsIcuRootMappingForEveryCodePoint) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 20; ++c) {
    const std::u32string expected = icu_lower(c);
    if (table_lower(c) == expected) continue;
    ++mismatches;
    ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c) << " lower-cases differently from ICU";
  }
}

}  // namespace
}  // namespace kdx
