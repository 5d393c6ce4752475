#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error.hpp"

namespace kdx {

// One build of a stage, "b<N>-YYYYMMDD-HHMM". Values come from make_build_number (directly or
// through parse_build_number), so every field lies in its range; the default is the smallest
// valid value. The field order is the comparison order: the sequence number outranks the date.
struct BuildNumber {
  std::uint64_t number = 1;
  std::uint16_t year = 2000;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;

  auto operator<=>(const BuildNumber&) const = default;
};

// Checks the ranges (number not 0, year 2000-2999, month 1-12, day 1-31 without a calendar
// check, hour below 24, minute below 60); the error quotes the values in the text form.
CoreResult<BuildNumber> make_build_number(std::uint64_t number, std::uint16_t year, std::uint8_t month,
                                          std::uint8_t day, std::uint8_t hour, std::uint8_t minute);

// Parses the exact text form: no white space, no leading zero in the number, ASCII digits only.
CoreResult<BuildNumber> parse_build_number(std::string_view text);

// The canonical text form, the one parse_build_number accepts.
std::string format_build_number(const BuildNumber& build);

// Total order: number, then year, month, day, hour, minute.
std::strong_ordering compare_build_numbers(const BuildNumber& a, const BuildNumber& b);

}  // namespace kdx

// The display form of a build number: "{}" gives the text form; width and fill are ignored.
template <>
struct fmt::formatter<kdx::BuildNumber> {
  constexpr auto parse(format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  template <typename Context>
  auto format(const kdx::BuildNumber& build, Context& ctx) const {
    const std::string text = kdx::format_build_number(build);
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
