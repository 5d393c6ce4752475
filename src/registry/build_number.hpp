#pragma once

#include <compare>
#include <cstdint>

namespace kdx {

// One build of a stage, "b<N>-YYYYMMDD-HHMM", as plain data. Values come from the build-number
// reader of the core records (make_build_number, parse_build_number), so every field lies in its
// range; the default is the smallest valid value. The field order is the comparison order: the
// sequence number outranks the date.
struct BuildNumber {
  std::uint64_t number = 1;
  std::uint16_t year = 2000;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;

  auto operator<=>(const BuildNumber&) const = default;
};

// Total order: number, then year, month, day, hour, minute.
inline std::strong_ordering compare_build_numbers(const BuildNumber& a, const BuildNumber& b) { return a <=> b; }

}  // namespace kdx
