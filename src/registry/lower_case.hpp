#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kdx {

// The full lower-case mapping of one character taken alone (no context rule such as the final
// sigma applies), as ICU's root locale gives it: one character, except capital I with dot above
// (U+0130), which becomes i followed by combining dot above (U+0307). Characters without a
// mapping, surrogates and values above U+10FFFF stay as they are.
struct LowerCaseMapping {
  char32_t code_points[2];
  std::size_t size;
};
LowerCaseMapping lower_case_mapping(char32_t code_point);

// Characters that lower-case by one shift: `count` code points from `first`, `stride` apart (1,
// or 2 where capital and small letters alternate), each becoming itself plus `delta`.
struct LowerCaseRun {
  char32_t first;
  std::int32_t delta;
  std::uint16_t count;
  std::uint8_t stride;
};

// Every non-ASCII character other than U+0130 whose lower case is another character, as runs
// sorted by `first` that do not overlap (generated from ICU's data into lower_case_table.cpp).
std::span<const LowerCaseRun> lower_case_runs();

}  // namespace kdx
