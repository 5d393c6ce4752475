/*
 * Converts between native path strings and the byte form shared code uses, choosing the conversion
 * at compile time by the width of the path's character type: one-byte names pass through
 * unchanged, and two-byte names go through the WTF-8 helpers.
 */
#include "base/path_text.hpp"

#include <cstdint>
#include <vector>

#include "base/text.hpp"

namespace kdx {

namespace {

using NativeChar = std::filesystem::path::value_type;

template <typename Char>
std::string bytes_of_name(const std::basic_string<Char>& name) {
  if constexpr (sizeof(Char) == 1) {
    // POSIX names are already bytes and are copied unchanged, even when they are not valid UTF-8.
    return name;
  } else {
    static_assert(sizeof(Char) == 2, "wide names are UTF-16");
    // Copied into 16-bit units, the form the text helpers take.
    const std::vector<std::uint16_t> units(name.begin(), name.end());
    return utf16_units_to_wtf8(units);
  }
}

template <typename Char>
std::basic_string<Char> name_of_bytes(std::string_view bytes) {
  if constexpr (sizeof(Char) == 1) {
    return std::basic_string<Char>(bytes);
  } else {
    static_assert(sizeof(Char) == 2, "wide names are UTF-16");
    const std::vector<std::uint16_t> units = wtf8_to_utf16_units(bytes);
    return std::basic_string<Char>(units.begin(), units.end());
  }
}

// Lossy text: on Windows each unpaired surrogate becomes one U+FFFD, as in every other UTF-16 text.
template <typename Char>
std::string display_text_of_name(const std::basic_string<Char>& name) {
  if constexpr (sizeof(Char) == 1) {
    // Invalid byte sequences become U+FFFD here, unlike in path_to_utf8.
    return utf8_lossy(name);
  } else {
    const std::vector<std::uint16_t> units(name.begin(), name.end());
    return utf16_units_to_string(units);
  }
}

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) { return bytes_of_name(path.native()); }

std::filesystem::path path_from_utf8(std::string_view bytes) {
  return std::filesystem::path(name_of_bytes<NativeChar>(bytes));
}

std::string path_display_text(const std::filesystem::path& path) { return display_text_of_name(path.native()); }

}  // namespace kdx
