/*
 * Tests the build number text form b<N>-YYYYMMDD-HHMM. It covers parsing into BuildNumber fields,
 * formatting back, range checks in make_build_number, and ordering with compare_build_numbers. It
 * also tests the splitting helper the parser relies on. Every refused text yields the same
 * invalid_build_number error, quoting the input exactly as given.
 */
#include "core/records/build_number.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "core/records/split_parts.hpp"

namespace kdx {
namespace {

// Pieces are never dropped: n separators always give n+1 pieces, so empty text gives one empty
// piece and "-" gives two.
TEST(SplitCollectParts, KeepsEveryPieceIncludingEmptyOnes) {
  using Parts = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    char separator;
    Parts parts;
  };
  const Case cases[] = {
      {"b18-20261201-2015", '-', {"b18", "20261201", "2015"}},
      {"", '-', {""}},
      {"abc", '-', {"abc"}},
      {"-a", '-', {"", "a"}},
      {"a-", '-', {"a", ""}},
      {"a--b", '-', {"a", "", "b"}},
      {"-", '-', {"", ""}},
      {"1.2.3", '.', {"1", "2", "3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_collect_parts(c.text, c.separator), c.parts) << c.text;
}

TEST(BuildNumber, ParsesAndPrintsTheCanonicalForm) {
  const auto build = parse_build_number("b18-20261201-2015");
  ASSERT_TRUE(build) << build.error().message();
  EXPECT_EQ(*build, (BuildNumber{18, 2026, 12, 1, 20, 15}));
  EXPECT_EQ(format_build_number(*build), "b18-20261201-2015");
  // The formatter ignores the width in the format spec and prints the bare text form.
  EXPECT_EQ(fmt::format("[{:>30}]", *build), "[b18-20261201-2015]");  // display form ignores width

  // Only field ranges are checked, so day 31 is accepted in month 2.
  const auto feb31 = parse_build_number("b1-20260231-0000");  // no calendar check
  ASSERT_TRUE(feb31);
  EXPECT_EQ(feb31->day, 31);

  // The number may be as large as the uint64 maximum, 18446744073709551615; one more overflows and
  // is refused.
  const auto largest = parse_build_number("b18446744073709551615-29991231-2359");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->number, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(format_build_number(*largest), "b18446744073709551615-29991231-2359");
}

TEST(BuildNumber, RefusesEveryMalformedOrOutOfRangeTextQuotingIt) {
  // Each piece must be plain ASCII digits of exactly the right count. There may be no sign, no
  // leading zero in N, no surrounding blanks and no other separator. Years run 2000..2999, months
  // 1..12, days 1..31, hours 0..23 and minutes 0..59.
  const std::string_view refused[] = {
      "b0-20261201-2015",   // number 0
      "b018-20261201-2015", // leading zero
      "b-20261201-2015",    // no digits
      "B18-20261201-2015",  // capital letter
      "b+18-20261201-2015", "b1+8-20261201-2015", "b18-2026120+-2015", "b18-20261201-20\xD9\xA1",
      "b18-2026120-2015",   // seven date digits
      "b18-20261201-201",   // three time digits
      "b18-20261201",       // two pieces
      "b18-20261201-2015-", // four pieces
      " b18-20261201-2015", "b18-20261201-2015 ", "b18_20261201_2015", "",
      "b18-20261301-2015",  // month 13
      "b18-20261200-2015",  // day 0
      "b18-19991201-2015",  // year 1999
      "b18-30001201-2015",  // year 3000
      "b18-20261201-2415",  // hour 24
      "b18-20261201-2060",  // minute 60
      "b18446744073709551616-20261201-2015",  // one past the largest number
  };
  for (std::string_view text : refused) {
    const auto build = parse_build_number(text);
    ASSERT_FALSE(build) << text;
    EXPECT_EQ(build.error(), CoreError::invalid_build_number(std::string(text)));
    EXPECT_EQ(build.error().message(),
              "invalid build number '" + std::string(text) + "': expected format b<N>-YYYYMMDD-HHMM");
  }
}

TEST(BuildNumber, MakeChecksRangesAndQuotesTheTextForm) {
  EXPECT_TRUE(make_build_number(1, 2000, 1, 1, 0, 0));
  EXPECT_TRUE(make_build_number(5, 2999, 12, 31, 23, 59));
  // A failed make returns the would-be text form with zero padding as its error text: 7 becomes
  // b7, month 2 and day 0 become 0200, and 9:05 becomes 0905.
  const auto bad = make_build_number(7, 2026, 2, 0, 9, 5);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "b7-20260200-0905");
}

// The number decides first: b18 is greater than b17 even when b17 carries a later date. Equal
// numbers fall back to the date and then the time.
TEST(BuildNumber, OrdersByNumberThenDateAndTime) {
  const auto b = [](std::string_view text) { return *parse_build_number(text); };
  EXPECT_EQ(compare_build_numbers(b("b18-20261201-2015"), b("b18-20261201-2015")), std::strong_ordering::equal);
  EXPECT_EQ(compare_build_numbers(b("b18-20261201-2015"), b("b18-20261201-2016")), std::strong_ordering::less);
  EXPECT_EQ(compare_build_numbers(b("b18-20261201-2015"), b("b17-20991231-2359")), std::strong_ordering::greater);
  EXPECT_EQ(compare_build_numbers(b("b2-20200101-0000"), b("b1-20991231-2359")), std::strong_ordering::greater);
  EXPECT_EQ(compare_build_numbers(b("b2-20261130-2359"), b("b2-20261201-0000")), std::strong_ordering::less);
}

}  // namespace
}  // namespace kdx
