/*
 * UTF-8, UTF-16 and WTF-8 conversions and ASCII-only text helpers. valid_sequence_length is the
 * single UTF-8 validator: it narrows the second byte's range per lead byte to reject overlong
 * forms, surrogates and values above U+10FFFF. invalid_sequence_length then measures how many
 * bytes one U+FFFD replaces. next_code_point combines the two and is the walk used by the lossy
 * decoders, the UTF-16 conversion, trimming and message cutting, so each of them treats a broken
 * sequence as one replacement character.
 */
#include "base/text.hpp"

namespace kdx {

namespace {

// Length of the valid UTF-8 sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, char32_t* out) {
  // The cast to unsigned char keeps comparisons with 0x80 and above correct whether or not char is
  // signed.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out: they could only start overlong two-byte forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // E0 needs A0..BF next, which rules out overlong three-byte forms; ED stops at 9F, which
    // rejects the D800..DFFF surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    // F0 needs 90 or more (no overlong four-byte form) and F4 at most 8F, capping the value at
    // U+10FFFF; lead bytes F5..FF fall to the else branch.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    // A sequence cut off by the end of the text is invalid.
    if (pos + i >= s.size()) return 0;
    unsigned char b = byte(pos + i);
    // Only the first continuation byte has the narrowed range. Example: E2 82 AC starts with cp
    // 0x02, then becomes 0x82, then 0x82<<6|0x2C = 0x20AC.
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (out) *out = cp;
  return len;
}

// Length of the maximal prefix of an invalid sequence at `pos` (at least 1), per the WHATWG rule.
std::size_t invalid_sequence_length(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5..FF is one invalid byte on its own.
    return 1;
  }
  std::size_t i = 1;
  // Counts the lead byte plus the continuation bytes that still fit, stopping at the first that
  // does not, so that byte starts the next sequence. For example E2 82 41 gives 2, and 41 is then
  // read as 'A'.
  for (; i < len && pos + i < s.size(); ++i) {
    unsigned char b = byte(pos + i);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) break;
  }
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t n = valid_sequence_length(bytes, pos, nullptr);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// A surrogate value is encoded in three bytes like any other value below 0x10000, which is how
// append_utf16_text writes the WTF-8 form.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t encode_utf16(char32_t cp, char16_t (&units)[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // Example: U+1F600 minus 0x10000 is 0xF600; its high ten bits 0x3D give D83D and its low ten
  // bits 0x200 give DE00.
  cp -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

void append_utf16(std::vector<std::uint16_t>& out, char32_t cp) {
  char16_t units[2];
  const std::size_t count = encode_utf16(cp, units);
  out.insert(out.end(), units, units + count);
}

namespace {

// The three-byte form of a lone surrogate (ED A0..BF 80..BF), which only the generalized form of
// UTF-8 allows; 0 when the bytes at `pos` are not one.
std::uint16_t surrogate_form_at(std::string_view text, std::size_t pos) {
  // Three bytes are needed from pos; pos + 2 >= size means fewer remain.
  if (pos + 2 >= text.size() || static_cast<unsigned char>(text[pos]) != 0xED) return 0;
  auto b1 = static_cast<unsigned char>(text[pos + 1]);
  auto b2 = static_cast<unsigned char>(text[pos + 2]);
  if (b1 < 0xA0 || b1 > 0xBF || b2 < 0x80 || b2 > 0xBF) return 0;
  // Example: ED A0 80 gives 0xD000 | 0x20<<6 = 0xD800.
  return static_cast<std::uint16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

std::vector<std::uint16_t> to_utf16_units(std::string_view text, bool keep_surrogate_forms) {
  std::vector<std::uint16_t> out;
  // Each input byte yields at most one unit (four bytes give two), so the reserve covers the whole
  // output.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // With surrogate forms off, ED A0 80 becomes three U+FFFD, because A0 is out of range after ED
    // and each byte is then invalid alone.
    if (std::uint16_t surrogate = keep_surrogate_forms ? surrogate_form_at(text, pos) : 0) {
      out.push_back(surrogate);
      pos += 3;
    } else {
      append_utf16(out, next_code_point(text, pos));
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint16_t> utf8_to_utf16_units(std::string_view text) { return to_utf16_units(text, false); }

std::vector<std::uint16_t> wtf8_to_utf16_units(std::string_view text) { return to_utf16_units(text, true); }

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Byte E9 becomes U+00E9, written as C3 A9.
  for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

bool is_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t n = valid_sequence_length(bytes, pos, nullptr);
    if (n > 0) {
      out.append(bytes.substr(pos, n));
      pos += n;
    } else {
      // pos moves past the maximal invalid prefix, so one broken sequence gives one U+FFFD.
      append_utf8(out, 0xFFFD);
      pos += invalid_sequence_length(bytes, pos);
    }
  }
  return out;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t cp = 0;
  std::size_t n = valid_sequence_length(text, pos, &cp);
  if (n == 0) {
    pos += invalid_sequence_length(text, pos);
    return 0xFFFD;
  }
  pos += n;
  return cp;
}

namespace {

// Appends the text of UTF-16 units; an unpaired surrogate becomes U+FFFD, or keeps its own
// three-byte form when `keep_unpaired` is set.
void append_utf16_text(std::span<const std::uint16_t> units, std::string& out, bool keep_unpaired) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint16_t u = units[i];
    // A high surrogate pairs only with an immediately following low surrogate; a high one at the
    // end of the span is unpaired.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D<<10 | 0x200) = 0x1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (units[i + 1] - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF && !keep_unpaired) {
      append_utf8(out, 0xFFFD);
    } else {
      // A kept lone surrogate comes out in its three-byte ED form, which wtf8_to_utf16_units reads
      // back as the same unit.
      append_utf8(out, u);
    }
  }
}

}  // namespace

void utf16_units_to_string(std::span<const std::uint16_t> units, std::string& out) {
  append_utf16_text(units, out, false);
}

std::string utf16_units_to_string(std::span<const std::uint16_t> units) {
  std::string out;
  utf16_units_to_string(units, out);
  return out;
}

std::string utf16_units_to_wtf8(std::span<const std::uint16_t> units) {
  std::string out;
  append_utf16_text(units, out, true);
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t pos = begin;
    // Decodes into a copy of the position, so the first non-space character is not consumed.
    if (!is_unicode_white_space(next_code_point(text, pos))) break;
    begin = pos;
  }
  // Walk forward remembering where the last non-space character ends.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    char32_t cp = next_code_point(text, pos);
    // end moves only past non-space code points, so trailing white space is left out; a broken
    // sequence reads as U+FFFD and is kept.
    if (!is_unicode_white_space(cp)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && eq_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

bool digest_eq_ignore_ascii_case(std::string_view a, std::string_view b) { return eq_ignore_ascii_case(a, b); }

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[max_bytes] exists because size exceeds max_bytes; the loop steps back over continuation
  // bytes. Example: 61 C3 A9 with max 2 sees A9, moves end to 1 and returns "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string cut_for_message(std::string_view value) {
  std::size_t end = 0;
  // Each step advances end by one code point, a broken sequence counting as one.
  for (std::size_t chars = 0; end < value.size() && chars < kQuotedValueMaxChars; ++chars) next_code_point(value, end);
  // A value that fits the limit is repeated whole, without the marker.
  if (end == value.size()) return std::string(value);
  return std::string(value.substr(0, end)) + "\u2026 (cut, " + std::to_string(value.size()) + " bytes in all)";
}

}  // namespace kdx
