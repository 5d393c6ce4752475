#include "registry/name_hash.hpp"

#include <vector>

#include "base/text.hpp"
#include "registry/cityhash.hpp"
#include "registry/lower_case.hpp"

namespace kdx {

namespace {

void push_unit(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void push_code_point(std::vector<std::uint8_t>& out, char32_t cp) {
  char16_t units[2];
  const std::size_t count = encode_utf16(cp, units);
  for (std::size_t i = 0; i < count; ++i) push_unit(out, units[i]);
}

// Appends the full lower-case mapping of the next character of `text` in UTF-16LE form. Each
// character is mapped alone, so no context rule (final sigma and the like) applies. ASCII bytes
// skip the decoder and the table.
void push_next_lower_utf16le(std::vector<std::uint8_t>& out, std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    push_unit(out, static_cast<char16_t>(ascii_lower(static_cast<char>(byte))));
    ++pos;
    return;
  }
  const LowerCaseMapping lowered = lower_case_mapping(next_code_point(text, pos));
  for (std::size_t i = 0; i < lowered.size; ++i) push_code_point(out, lowered.code_points[i]);
}

}  // namespace

std::uint64_t hash_lower_utf16(std::string_view text) {
  std::vector<std::uint8_t> units;
  units.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) push_next_lower_utf16le(units, text, pos);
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
