/*
 * Converts build numbers between the record and the text form "b<number>-YYYYMMDD-hhmm".
 * parse_build_number checks the shape and digits, then hands the six pieces to make_build_number,
 * which applies the range rules. Shape failures quote the input as given; range failures quote the
 * values formatted back to text.
 */
#include "core/records/build_number.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/records/split_parts.hpp"

namespace kdx {
namespace {

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// No error check is needed: every caller passes ASCII digits short enough for T, four digits (at
// most 9999) for uint16_t and two (at most 99) for uint8_t.
template <typename T>
T digits_value(std::string_view digits) {
  T value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

}  // namespace

std::string format_build_number(const BuildNumber& b) {
  // The number is unpadded while the date and time fields are zero-padded, so month 3 prints as
  // "03" and minute 0 as "00".
  return fmt::format("b{}-{:04}{:02}{:02}-{:02}{:02}", b.number, b.year, b.month, b.day, b.hour, b.minute);
}

CoreResult<BuildNumber> make_build_number(std::uint64_t number, std::uint16_t year, std::uint8_t month,
                                          std::uint8_t day, std::uint8_t hour, std::uint8_t minute) {
  const BuildNumber build{number, year, month, day, hour, minute};
  // On failure the rejected values themselves are formatted into the message, so month 13 appears
  // as "13".
  const bool valid = number != 0 && year >= 2000 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= 31 && hour < 24 && minute < 60;
  if (!valid) return tl::unexpected(CoreError::invalid_build_number(format_build_number(build)));
  return build;
}

CoreResult<BuildNumber> parse_build_number(std::string_view text) {
  const auto refused = [&] { return tl::unexpected(CoreError::invalid_build_number(std::string(text))); };
  // Exactly three parts are required, so an extra hyphen or a leading minus on the number fails
  // here.
  const auto parts = split_collect_parts(text, '-');
  if (parts.size() != 3) return refused();
  const std::string_view head = parts[0], date = parts[1], time = parts[2];
  if (head.size() < 2 || head[0] != 'b') return refused();
  const std::string_view digits = head.substr(1);
  // "b0" passes this test while "b00" and "b01" are refused; "b0" then fails in make_build_number
  // because the number must be non-zero.
  if (!all_ascii_digits(digits) || (digits.size() > 1 && digits[0] == '0')) return refused();
  if (date.size() != 8 || !all_ascii_digits(date) || time.size() != 4 || !all_ascii_digits(time)) return refused();

  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits alone can still overflow 64 bits, e.g. a 21-digit number, which from_chars reports
  // through `ec`.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return refused();

  return make_build_number(number, digits_value<std::uint16_t>(date.substr(0, 4)),
                           digits_value<std::uint8_t>(date.substr(4, 2)), digits_value<std::uint8_t>(date.substr(6, 2)),
                           digits_value<std::uint8_t>(time.substr(0, 2)), digits_value<std::uint8_t>(time.substr(2, 2)));
}

}  // namespace kdx
