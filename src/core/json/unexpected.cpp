/*
 * Builds the phrases that name a found value in the reader's type and value errors. Booleans and
 * integers are quoted as given, and floats go through format_float_in_message. Strings are first
 * cut by cut_for_message, then rebuilt one code point at a time so that quotes, backslashes,
 * common controls and invisible characters stay visible in the message.
 */
#include "core/json/unexpected.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "core/json/float_text.hpp"

namespace kdx {

std::string unexpected_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string unexpected_integer(std::string_view digits) { return fmt::format("integer `{}`", digits); }

std::string unexpected_float(double value) { return fmt::format("floating point `{}`", format_float_in_message(value)); }

namespace {

// Characters shown as \u{..} in a displayed text: controls, and the invisible format and combining
// characters that would otherwise hide in a message.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         c == 0xFEFF;
}

}  // namespace

std::string unexpected_string(std::string_view value) {
  // The cut comes before escaping, so any length limit applies to the raw text, and the escapes
  // can make the result longer.
  const std::string text = cut_for_message(value);
  std::string out = "string \"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // next_code_point moves pos past one code point. For an ordinary character, the bytes from
    // start to pos are copied as they are, which keeps their original encoding.
    const char32_t c = next_code_point(text, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (shown_escaped(c)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace kdx
