/*
 * Checks the two version helpers. parse_dotted_version turns trimmed text of dot-separated decimal
 * numbers into its parts plus a pre-release flag; the text may start with one v and end in a
 * hyphen tail. compare_versions orders two build stamps or two dotted versions. Each table row
 * goes through the function, and the input text goes into the failure message.
 */
#include "app/settings/version_order.hpp"

#include <gtest/gtest.h>

namespace kdx {
namespace {

// One leading v or V is dropped after trimming, so "vv1" and a lone "v" fail. A hyphen tail marks
// a pre-release only when something follows the hyphen, and a second hyphen inside the tail is
// accepted. "1.0- " trims to "1.0-" and stays a release.
TEST(ParseDottedVersion, AcceptsDigitsBetweenDotsAndAPreReleaseTail) {
  using Parts = std::vector<std::uint64_t>;
  const struct {
    const char* text;
    // nullopt marks text that must be refused.
    std::optional<DottedVersion> expected;
  } cases[] = {
      {"1.10.2", DottedVersion{Parts{1, 10, 2}, false}},
      {"  v1.0  ", DottedVersion{Parts{1, 0}, false}},
      {"V7", DottedVersion{Parts{7}, false}},
      {"1.0-rc1", DottedVersion{Parts{1, 0}, true}},
      {"1.0- ", DottedVersion{Parts{1, 0}, false}},
      {"1.0-rc-2", DottedVersion{Parts{1, 0}, true}},
      {"18446744073709551615", DottedVersion{Parts{18446744073709551615u}, false}},
      {"18446744073709551616", std::nullopt},
      {"1..2", std::nullopt},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"-1", std::nullopt},
      {"1.2+3", std::nullopt},
      {"+1", std::nullopt},
      {"1 .2", std::nullopt},
      {"1.a", std::nullopt},
      {"vv1", std::nullopt},
      {"v", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"１.2", std::nullopt},
  };
  // Each part is an unsigned 64-bit number, so 18446744073709551615 is the largest accepted and
  // one more fails instead of wrapping; a digit outside ASCII, such as the fullwidth one, is
  // refused.
  for (const auto& c : cases) EXPECT_EQ(parse_dotted_version(c.text), c.expected) << "'" << c.text << "'";
}

// Build stamps compare by number, then date, then time. Dotted versions compare part by part, with
// missing parts as zero, so "1.0" equals "1.0.0". A pre-release ranks below its release, but
// "1.1-rc1" still beats "1.0" because the parts decide first, and two tails never rank against
// each other. An unparsable side, a stamp against a dotted version, or a stamp number with a
// leading zero gives NotComparable.
TEST(CompareVersions, ComparesBuildNumbersOrDottedVersionsButNeverOneAgainstTheOther) {
  const struct {
    const char* a;
    const char* b;
    VersionOrder order;
  } cases[] = {
      {"b13-20250101-0000", "b12-20260101-0000", VersionOrder::Greater},  // the number decides before the date
      {"b12-20260101-0001", "b12-20260101-0000", VersionOrder::Greater},
      {" b12-20260101-0000 ", "b12-20260101-0000", VersionOrder::Equal},
      {"b12-20260101-0000", "b12-20260102-0000", VersionOrder::Less},
      {"1.10", "1.9", VersionOrder::Greater},
      {"1.0", "1.0.0", VersionOrder::Equal},
      {"v2", "2.0.0", VersionOrder::Equal},
      {"1.0-rc1", "1.0", VersionOrder::Less},
      {"1.0", "1.0-rc1", VersionOrder::Greater},
      {"1.0-alpha", "1.0-beta", VersionOrder::Equal},
      {"1.1-rc1", "1.0", VersionOrder::Greater},
      {"18446744073709551615", "18446744073709551614", VersionOrder::Greater},
      {"18446744073709551616", "1", VersionOrder::NotComparable},
      {"b12-20260101-0000", "1.0", VersionOrder::NotComparable},
      {"1.0", "b12-20260101-0000", VersionOrder::NotComparable},
      {"b012-20260101-0000", "b11-20260101-0000", VersionOrder::NotComparable},
      {"latest", "1.0", VersionOrder::NotComparable},
      {"", "", VersionOrder::NotComparable},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace kdx
