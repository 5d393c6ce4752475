/*
 * Checks the UTF-8, UTF-16, Latin-1, white-space, ASCII-case and hex helpers against fixed inputs
 * and outputs. Each table pairs a raw byte string with the exact result the helper must give. The
 * cases cover well-formed text, several kinds of malformed sequence, empty input and the borders
 * of each rule. Hex failures are read back through the error object the decoder fills.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include "base/hex.hpp"

namespace kdx {
namespace {

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string input;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                            // truncated: one replacement
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    // On failure the input is printed as hex, because its raw bytes would not be readable in the
    // log.
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << to_hex({reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()});
    // The number of replacements differs by case. The truncated sequence gives one, while the
    // overlong, surrogate and out-of-range forms give two, three and four, one for each of their
    // bytes.
    EXPECT_EQ(utf8_lossy(c.input), c.lossy);
  }
}

TEST(Utf16, PairsAndUnpairedSurrogates) {
  const std::uint16_t pair[] = {0xD83D, 0xDE00, 0x41};
  EXPECT_EQ(utf16_units_to_string(pair), "\xF0\x9F\x98\x80" "A");
  const std::uint16_t lone_high[] = {0xD83D, 0x41};
  EXPECT_EQ(utf16_units_to_string(lone_high), "\xEF\xBF\xBD" "A");
  const std::uint16_t lone_low[] = {0xDE00};
  EXPECT_EQ(utf16_units_to_string(lone_low), "\xEF\xBF\xBD");
  std::string appended = "x";
  const std::uint16_t e[] = {0xE9};
  // This overload appends to the string it is given, so the existing x stays in front.
  utf16_units_to_string(e, appended);
  EXPECT_EQ(appended, "x\xC3\xA9");
}

TEST(Utf16, EncodesFromUtf8AndLatin1Decodes) {
  EXPECT_EQ(utf8_to_utf16_units("A\xC3\xA9\xF0\x9F\x98\x80"), (std::vector<std::uint16_t>{0x41, 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(utf8_to_utf16_units("a\xFF"), (std::vector<std::uint16_t>{0x61, 0xFFFD}));
  EXPECT_EQ(utf8_to_utf16_units(""), std::vector<std::uint16_t>{});
  // Each byte becomes one character. The three ASCII bytes stay as they are, and each of the two
  // high bytes becomes two, seven bytes in all.
  EXPECT_EQ(latin1_to_utf8("caf\xE9\x80"), "caf\xC3\xA9\xC2\x80");
  // The byte 0x7F still counts as ASCII, so the border lies just above it.
  EXPECT_TRUE(is_ascii("plain~\x7F"));
  EXPECT_FALSE(is_ascii("caf\xC3\xA9"));
}

TEST(Text, WhiteSpaceTrimAndAsciiFolding) {
  // White space is stripped from both ends, whether it is single-byte or multi-byte.
  EXPECT_EQ(trim_white_space(" \t\xE3\x80\x80name\xC2\xA0 "), "name");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space is not White_Space
  // Text made only of white space trims to empty, and a blank between words stays.
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_TRUE(eq_ignore_ascii_case("Stage.UTOC", "stage.utoc"));
  EXPECT_FALSE(eq_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));  // only A to Z fold
  EXPECT_EQ(ascii_lowercase("AbC\xC3\x89"), "abc\xC3\x89");
  EXPECT_EQ(ascii_uppercase("aBz\xC3\xA9{`"), "ABZ\xC3\xA9{`");  // only a to z change; '{' and '`' border them
  // The limit is in bytes, but the prefix does not split a character. With a limit of 3 the
  // two-byte character starting at byte 3 would be cut, so only ab is kept; with 4 it fits whole.
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

TEST(Text, OutsideValuesAreCutForMessages) {
  const std::string accents = [] {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "\xC3\xA9";
    return text;
  }();
  struct Case {
    std::string value;
    std::string quoted;
  };
  // These texts fix kQuotedValueMaxChars at 300, since one more x gives 301 bytes. The 400
  // two-byte characters are 800 bytes, of which the first 300 characters (600 bytes) are kept.
  // Then 299 x, one stray byte and one two-byte character make 302 bytes, and the cut falls right
  // after the stray byte.
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(kQuotedValueMaxChars, 'x'), std::string(kQuotedValueMaxChars, 'x')},
      {std::string(kQuotedValueMaxChars + 1, 'x'),
       std::string(kQuotedValueMaxChars, 'x') + "\u2026 (cut, 301 bytes in all)"},
      // Characters are counted and kept whole, not bytes.
      {accents, accents.substr(0, 2 * kQuotedValueMaxChars) + "\u2026 (cut, 800 bytes in all)"},
      // A broken byte counts as one character and is kept as it is.
      {std::string(kQuotedValueMaxChars - 1, 'x') + "\xFF\xC3\xA9", std::string(kQuotedValueMaxChars - 1, 'x') +
                                                                     "\xFF\u2026 (cut, 302 bytes in all)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_for_message(c.value), c.quoted) << c.value.size();
}

TEST(Hex, EncodeDecodeAndErrors) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(to_hex(bytes), "00abff");
  EXPECT_EQ(*from_hex("00ABff"), std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
  // The same error object is reused, and each failed call overwrites its message.
  HexError err{};
  EXPECT_FALSE(from_hex("abc", &err));
  EXPECT_EQ(err.message(), "Odd number of digits");
  EXPECT_FALSE(from_hex("zz", &err));
  EXPECT_EQ(err.message(), "Invalid character 'z' at position 0");
  EXPECT_FALSE(from_hex("0g1", &err));  // the length is judged first
  EXPECT_EQ(err.message(), "Odd number of digits");
}

}  // namespace
}  // namespace kdx
