#include "registry/name_hash.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "base/text.hpp"
#include "registry/cityhash.hpp"

namespace kdx {

namespace {

void push_unit(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Appends the full lower-case mapping of one code point in UTF-16LE form. Each code point is
// mapped alone, so no context rule (final sigma and the like) applies.
void push_lower_utf16le(std::vector<std::uint8_t>& out, char32_t cp) {
  if (cp < 0x80) {
    push_unit(out, static_cast<char16_t>(ascii_lower(static_cast<char>(cp))));
    return;
  }
  icu::UnicodeString lowered(static_cast<UChar32>(cp));
  lowered.toLower(icu::Locale::getRoot());
  for (int32_t i = 0; i < lowered.length(); ++i) push_unit(out, lowered.charAt(i));
}

}  // namespace

std::uint64_t hash_lower_utf16(std::string_view text) {
  std::vector<std::uint8_t> units;
  units.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) push_lower_utf16le(units, next_code_point(text, pos));
  return compute_cityhash64(units);
}

std::uint64_t hash_fname(std::string_view text) {
  if (!is_ascii(text)) return hash_lower_utf16(text);
  std::vector<std::uint8_t> lowered;
  lowered.reserve(text.size());
  for (char c : text) lowered.push_back(static_cast<std::uint8_t>(ascii_lower(c)));
  return compute_cityhash64(lowered);
}

}  // namespace kdx
