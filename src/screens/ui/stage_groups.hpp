#pragma once
// The stage list's filter and its grouping by rally. Groups hold indexes into the rows, so a frame
// never copies a row (or its art) to draw it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/records.hpp"

namespace kdx {

// The rows of one rally that pass the filter, in their list order.
struct RallyGroup {
  std::string_view rally_name;  // a view into the first row's name
  std::vector<std::size_t> rows;  // indexes into the stage rows
  std::uint64_t total_bytes = 0;
};

// The filter text with Unicode white space trimmed from both ends and A to Z lower-cased; every
// other character stays as typed.
std::string stage_filter_needle(std::string_view filter);

// True when the needle is empty, or the stage name or else the rally name contains it ignoring
// ASCII letter case.
bool stage_row_matches(const StageRow& row, std::string_view needle);

// The kept rows grouped by rally name, the groups ordered by the bytes of the name. The groups
// view `rows`, which must outlive them unchanged.
std::vector<RallyGroup> group_stage_rows(std::span<const StageRow> rows, std::string_view needle);

}  // namespace kdx
