#pragma once
// UTF-8 text to and from the UTF-16 strings of the Windows interfaces the test support calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"

namespace kdx::test {

inline std::wstring to_wide(std::string_view text) {
  const std::vector<std::uint16_t> units = utf8_to_utf16_units(text);
  return {units.begin(), units.end()};
}

inline std::string from_wide(std::wstring_view text) {
  const std::vector<std::uint16_t> units(text.begin(), text.end());
  return utf16_units_to_string(units);
}

}  // namespace kdx::test
