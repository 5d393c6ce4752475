#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error.hpp"
#include "registry/build_number.hpp"

namespace kdx {

// Checks the ranges (number not 0, year 2000-2999, month 1-12, day 1-31 without a calendar
// check, hour below 24, minute below 60); the error quotes the values in the text form.
CoreResult<BuildNumber> make_build_number(std::uint64_t number, std::uint16_t year, std::uint8_t month,
                                          std::uint8_t day, std::uint8_t hour, std::uint8_t minute);

// Parses the exact text form: no white space, no leading zero in the number, ASCII digits only.
CoreResult<BuildNumber> parse_build_number(std::string_view text);

// The canonical text form, the one parse_build_number accepts.
std::string format_build_number(const BuildNumber& build);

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
