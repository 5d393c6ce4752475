/*
 * Filters stage rows by a lower-cased needle and groups the rows that pass by rally name.
 * stage_filter_needle prepares the needle once, stage_row_matches tests one row with it, and
 * group_stage_rows applies that test to every row. The resulting groups store indexes and string
 * views into the caller's rows rather than copies.
 */
#include "screens/ui/stage_groups.hpp"

#include <algorithm>
#include <map>

#include "base/text.hpp"

namespace kdx {

namespace {

// True when `text` contains the lower-case `needle`, A to Z of `text` read as a to z.
bool contains_folded(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  // Only the text side is folded, so a needle holding an upper-case letter never matches; callers
  // pass the output of stage_filter_needle.
  const auto folded_equal = [](char a, char b) { return ascii_lower(a) == b; };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(), folded_equal) != text.end();
}

}  // namespace

std::string stage_filter_needle(std::string_view filter) { return ascii_lowercase(trim_white_space(filter)); }

bool stage_row_matches(const StageRow& row, std::string_view needle) {
  return contains_folded(row.stage_name, needle) || contains_folded(row.rally_name, needle);
}

std::vector<RallyGroup> group_stage_rows(std::span<const StageRow> rows, std::string_view needle) {
  std::map<std::string_view, RallyGroup> by_name;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StageRow& row = rows[i];
    if (!stage_row_matches(row, needle)) continue;
    // The first row of a rally creates an empty group; the map keeps group keys ordered by name
    // bytes, which becomes the output order.
    RallyGroup& group = by_name[row.rally_name];
    group.rally_name = row.rally_name;
    group.rows.push_back(i);
    group.total_bytes += row.installed_bytes;
  }
  std::vector<RallyGroup> groups;
  groups.reserve(by_name.size());
  // Rows stay in their original list order inside each group, because indexes are appended in one
  // forward pass.
  for (auto& entry : by_name) groups.push_back(std::move(entry.second));
  return groups;
}

}  // namespace kdx
