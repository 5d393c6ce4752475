/*
 * Converts bytes to and from hexadecimal text; from_hex checks the whole text before building any
 * output, so a failure returns nothing partly decoded.
 */
#include "base/hex.hpp"

#include <fmt/format.h>

namespace kdx {

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: byte 0xA7 gives 'a' then '7'.
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

std::string HexError::message() const {
  if (kind == Kind::OddLength) return "Odd number of digits";
  return fmt::format("Invalid character '{}' at position {}", character, index);
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text, HexError* error) {
  // The length is judged before any digit.
  if (text.size() % 2 != 0) {
    // error may be null when the caller wants no reason.
    if (error) *error = HexError{HexError::Kind::OddLength};
    return std::nullopt;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hex_value(text[i]) < 0) {
      // For "0g" this records 'g' at index 1.
      if (error) *error = HexError{HexError::Kind::InvalidCharacter, text[i], i};
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(hex_value(text[i]) << 4 | hex_value(text[i + 1])));
  return out;
}

}  // namespace kdx
