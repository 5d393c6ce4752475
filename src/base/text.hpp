#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kdx {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each maximal invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the text that UTF-16 code units spell; an unpaired surrogate becomes U+FFFD.
void utf16_units_to_string(std::span<const std::uint16_t> units, std::string& out);
std::string utf16_units_to_string(std::span<const std::uint16_t> units);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

// Writes the UTF-16 code units of one code point (a surrogate pair above U+FFFF) and gives their
// number.
std::size_t encode_utf16(char32_t code_point, char16_t (&units)[2]);

// Appends the UTF-16 code units of one code point (a surrogate pair above U+FFFF).
void append_utf16(std::vector<std::uint16_t>& out, char32_t code_point);

// The UTF-16 code units of a UTF-8 text; each invalid sequence becomes U+FFFD.
std::vector<std::uint16_t> utf8_to_utf16_units(std::string_view text);

// UTF-16 units that need not be well formed (a Windows file name may hold an unpaired surrogate)
// as bytes that give the same units back: UTF-8, except that an unpaired surrogate keeps its own
// three-byte form (the generalized UTF-8 known as WTF-8). The bytes are valid UTF-8 exactly when
// the units are valid UTF-16.
std::string utf16_units_to_wtf8(std::span<const std::uint16_t> units);
// The inverse: a three-byte surrogate form gives that surrogate; every other invalid sequence
// becomes U+FFFD.
std::vector<std::uint16_t> wtf8_to_utf16_units(std::string_view text);

// The text of ISO-8859-1 bytes: each byte is the character with that code.
std::string latin1_to_utf8(std::string_view bytes);

// True when every byte is below 0x80.
bool is_ascii(std::string_view bytes);

// Decodes the next code point of valid UTF-8 at `pos`, advancing it; U+FFFD for a broken sequence.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing characters with the White_Space property.
std::string_view trim_white_space(std::string_view text);

// A to Z and a to z.
bool is_ascii_letter(char c);

// ASCII-only case folding: A to Z become a to z, every other byte stays.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
// A to Z the other way: a to z become A to Z, every other byte (accented letters included) stays.
std::string ascii_uppercase(std::string_view text);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix);

// Compares two digests of equal length byte for byte, ignoring ASCII letter case.
bool digest_eq_ignore_ascii_case(std::string_view a, std::string_view b);

// The longest prefix of `text` of at most `max_bytes` bytes that does not cut a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The most characters of an outside value that an error text repeats.
inline constexpr std::size_t kQuotedValueMaxChars = 300;

// An outside value as an error text repeats it: whole up to kQuotedValueMaxChars characters (code
// points, a broken sequence counted as one); a longer one is cut there and marked, as in
// "abc… (cut, 300000 bytes in all)".
std::string cut_for_message(std::string_view value);

}  // namespace kdx
