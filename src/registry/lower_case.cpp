/*
 * Lower-cases one code point in three ways. ASCII uses ascii_lower, U+0130 expands to two code
 * points, and everything else is looked up in the sorted run table.
 */
#include "registry/lower_case.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace kdx {

namespace {

constexpr char32_t kCapitalIWithDotAbove = 0x0130;
constexpr char32_t kCombiningDotAbove = 0x0307;

char32_t lower_by_runs(char32_t code_point) {
  const auto runs = lower_case_runs();
  // upper_bound finds the first run starting after the code point, so the run before it is the
  // only candidate.
  const auto after = std::upper_bound(runs.begin(), runs.end(), code_point,
                                      [](char32_t c, const LowerCaseRun& run) { return c < run.first; });
  if (after == runs.begin()) return code_point;
  const LowerCaseRun& run = *(after - 1);
  const char32_t offset = code_point - run.first;
  // For a run with first 0x100, stride 2, count 10 and delta 1: 0x104 maps to 0x105, while 0x105
  // (odd offset) stays unchanged.
  if (offset % run.stride != 0 || offset / run.stride >= run.count) return code_point;
  return static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run.delta);
}

}  // namespace

LowerCaseMapping lower_case_mapping(char32_t code_point) {
  if (code_point < 0x80) return {{static_cast<char32_t>(ascii_lower(static_cast<char>(code_point))), 0}, 1};
  if (code_point == kCapitalIWithDotAbove) return {{U'i', kCombiningDotAbove}, 2};
  return {{lower_by_runs(code_point), 0}, 1};
}

}  // namespace kdx
