/*
 * Formats floats for stored JSON and for messages: to_chars in scientific form without a precision
 * gives the shortest digits that read back at the value's own width, shortest_digits splits them
 * into sign, digit string and exponent, and layout writes them plainly or in exponent form by the
 * caller's range.
 */
#include "core/json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kdx {
namespace {

struct ShortestDigits {
  bool negative = false;
  std::string digits;  // significant digits, no leading zero except for the value zero
  int exponent = 0;    // decimal exponent of the first digit
};

// Splits the shortest round-trip scientific form ("-1.25e+03") into sign, digits and exponent.
template <typename F>
ShortestDigits shortest_digits(F value) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  ShortestDigits out;
  std::size_t i = 0;
  if (text[i] == '-') {
    out.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i)
    if (text[i] != '.') out.digits += text[i];
  // substr skips the 'e'; atoi reads the sign and leading zeros of "+03" as 3.
  out.exponent = std::atoi(std::string(text.substr(i + 1)).c_str());
  return out;
}

std::string layout(const ShortestDigits& d, int lowest_plain, int highest_plain, bool plus_sign) {
  std::string out = d.negative ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  // Digits "125": exponent 2 gives "125.0", exponent 4 "12500.0", exponent 0 "1.25", exponent -3
  // "0.00125"; zero arrives as digits "0" with exponent 0 and becomes "0.0".
  if (d.exponent >= lowest_plain && d.exponent <= highest_plain) {
    if (d.exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
      out += d.digits;
    } else if (count <= d.exponent + 1) {
      out += d.digits;
      out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
      out += ".0";
    } else {
      out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
      out += '.';
      out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
    }
    return out;
  }
  // Outside the range, digits "1" with exponent 16 give "1e+16", or "1e16" without the plus sign.
  out += d.digits[0];
  if (count > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  if (d.exponent < 0) out += '-';
  else if (plus_sign) out += '+';
  out += std::to_string(std::abs(d.exponent));
  return out;
}

}  // namespace

std::string format_json_f32(float value) {
  if (!std::isfinite(value)) return "null";
  return layout(shortest_digits(value), -6, 12, true);
}

std::string format_json_f64(double value) {
  if (!std::isfinite(value)) return "null";
  return layout(shortest_digits(value), -5, 15, true);
}

std::string format_float_in_message(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return layout(shortest_digits(value), -5, 15, false);
}

}  // namespace kdx
