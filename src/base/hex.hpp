#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kdx {

// Lower-case hexadecimal digits, two per byte, high digit first.
std::string to_hex(std::span<const std::uint8_t> bytes);

// Why a text is not hexadecimal; `message()` gives the reason in words.
struct HexError {
  enum class Kind { OddLength, InvalidCharacter } kind;
  char character = 0;        // the offending character, for InvalidCharacter
  std::size_t index = 0;     // its position
  std::string message() const;
};

// Decodes hexadecimal digits in either letter case.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text, HexError* error = nullptr);

}  // namespace kdx
