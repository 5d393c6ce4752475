/*
 * Tests how the stage list filter is normalised and how rows are grouped by rally.
 * stage_filter_needle trims Unicode white space and lower-cases ASCII only. group_stage_rows turns
 * that needle and the rows into groups of row indices with byte totals, ordered as checked below.
 * Filtering keeps a row when its stage name matches, or every row of a rally whose name matches.
 */
#include "screens/ui/stage_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kdx {
namespace {

// Every row is 1000 bytes, and its id and stage name are the same text, so a group's total is 1000
// times its row count.
std::vector<StageRow> rows_of(std::vector<std::pair<std::string, std::string>> rally_and_stage) {
  std::vector<StageRow> rows;
  for (auto& [rally, stage] : rally_and_stage)
    rows.push_back({.stage_id = stage, .rally_name = rally, .stage_name = stage, .installed_bytes = 1000});
  return rows;
}

// Non-ASCII letters such as "É" pass through unchanged, while the ASCII letters around them are
// lower-cased.
TEST(StageFilterNeedle, TrimsUnicodeWhiteSpaceAndFoldsAsciiOnly) {
  const struct {
    std::string filter;
    std::string needle;
  } cases[] = {
      {"  Vargas\t", "vargas"},
      {"\xC2\xA0" "Ostra" "\xC2\xA0", "ostra"},  // no-break spaces
      {"\xE2\x80\x83" "Col" "\xE3\x80\x80", "col"},  // em space, ideographic space
      {"ÉTAPE Nord", "Étape nord"},             // É is not folded
      {"", ""},
      {" \xC2\xA0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stage_filter_needle(c.filter), c.needle) << c.filter;
}

TEST(GroupStageRows, OrdersGroupsByBytesAndMergesRowsLyingApart) {
  // The totals are Beta 1000, Zeta 2000 and alpha 2000, so Beta comes first with the fewest bytes.
  // The 2000-byte tie is broken by byte order of the names: 'Z' (0x5A) sorts before 'a' (0x61).
  const auto rows = rows_of({{"alpha", "A1"}, {"Zeta", "Z1"}, {"alpha", "A2"}, {"Beta", "B1"}, {"Zeta", "Z2"}});
  const auto groups = group_stage_rows(rows, "");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].rally_name, "Beta");
  EXPECT_EQ(groups[1].rally_name, "Zeta") << "upper-case names sort before lower-case ones";
  EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(groups[2].rally_name, "alpha");
  EXPECT_EQ(groups[2].rows, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(groups[2].total_bytes, 2000u);
}

TEST(GroupStageRows, KeepsRowsByStageNameOrElseRallyName) {
  // "Éire" starts with a non-ASCII letter, so whether it matches depends on the case of the
  // filter.
  auto rows = rows_of({{"Rally Norte", "Col de Vargas"}, {"Rally Sur", "Ostra"}, {"Éire", "Étape"}, {"Rally Sur", "Bajo"}});
  const struct {
    std::string filter;
    std::vector<std::size_t> kept;
  } cases[] = {
      {"  VARGAS ", {0}},           // a word of the stage name, any ASCII case
      {"sur", {1, 3}},              // only the rally name matches: every stage of it
      {"étape", {}},                // non-ASCII letters match only in the same case
      {"Étape", {2}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> kept;
    // The groups come back ordered by bytes and name, not by input position. The kept indices are
    // flattened and then sorted before the comparison.
    for (const RallyGroup& group : group_stage_rows(rows, stage_filter_needle(c.filter)))
      kept.insert(kept.end(), group.rows.begin(), group.rows.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << c.filter;
  }
}

}  // namespace
}  // namespace kdx
