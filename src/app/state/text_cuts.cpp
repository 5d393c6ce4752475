/*
 * Splits paths at either slash and measures or cuts UTF-8 text by code point: count_chars decodes
 * forwards, and take_last_chars walks back using previous_char_start.
 */
#include "app/state/text_cuts.hpp"

#include "base/text.hpp"

namespace kdx {

namespace {

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the character that ends at `end` (exclusive): back over at most three
// continuation bytes to a lead byte; a stray continuation byte stands alone.
std::size_t previous_char_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // A UTF-8 character has at most three continuation bytes after its lead byte.
  for (int stepped = 0; stepped < 3 && start > 0 && is_continuation_byte(text[start]); ++stepped) --start;
  if (is_continuation_byte(text[start])) return end - 1;
  std::size_t pos = start;
  next_code_point(text.substr(0, end), pos);
  // The lead byte counts only when decoding from it ends exactly at `end`; otherwise the last byte
  // stands alone.
  return pos == end ? start : end - 1;
}

}  // namespace

std::vector<std::string_view> split_path_components(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Running i up to size lets the final piece end as if a separator followed it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_path_separator(text[i])) continue;
    if (i > start) pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return pieces;
}

std::vector<char32_t> take_last_chars(std::string_view text, std::size_t count) {
  std::vector<char32_t> chars;
  std::size_t end = text.size();
  while (chars.size() < count && end > 0) {
    const std::size_t start = previous_char_start(text, end);
    std::size_t pos = start;
    const char32_t c = next_code_point(text.substr(0, end), pos);
    // A decode that stops short of `end` is a broken sequence, given as U+FFFD.
    chars.push_back(pos == end ? c : U'\uFFFD');
    end = start;
  }
  return chars;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
  return count;
}

}  // namespace kdx
