/*
 * Checks the conversions between UTF-16 code units, WTF-8 bytes and filesystem paths. Code units
 * go to bytes and back unchanged even when a surrogate is unpaired, and path names survive a trip
 * through UTF-8 text. A name that is not Unicode keeps its exact bytes, while its display text
 * shows replacement characters in place of the bad part.
 */
#include "base/path_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace kdx {
namespace {

TEST(Wtf8, UnpairedSurrogatesKeepTheirFormBothWays) {
  struct Case {
    std::vector<std::uint16_t> units;
    std::string bytes;
  };
  const Case cases[] = {
      {{0x41, 0xE9}, "A\xC3\xA9"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xD83D, 0x41}, "\xED\xA0\xBD" "A"},    // lone high surrogate
      {{0x41, 0xDE00}, "A\xED\xB8\x80"},       // lone low surrogate
      {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},  // reversed pair: two lone surrogates
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_units_to_wtf8(c.units), c.bytes);
    EXPECT_EQ(wtf8_to_utf16_units(c.bytes), c.units);
    // The strict converter reproduces the WTF-8 bytes only when no surrogate is unpaired, so this
    // flag says whether the case is well-formed, and the UTF-8 check must agree with it.
    bool well_formed = utf16_units_to_string(c.units) == c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), well_formed);
  }
  // Bytes that are neither UTF-8 nor a whole surrogate form become U+FFFD as in plain UTF-8 decoding.
  EXPECT_EQ(wtf8_to_utf16_units("a\xFF\xED\xA0"), (std::vector<std::uint16_t>{0x61, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(PathText, NamesComeBackUnchanged) {
  const std::string names[] = {"plain/file.kdxstage", "St\xC3\xA4ge/\xE6\x97\xA5\xE6\x9C\xAC.json", "~mods", ""};
  for (const auto& name : names) {
    auto path = path_from_utf8(name);
    EXPECT_EQ(path_to_utf8(path), name);
    EXPECT_EQ(path_display_text(path), name);
  }
  // Appending a plain string must give the same path as appending a converted path.
  EXPECT_EQ(path_from_utf8("d\xC3\xA9j\xC3\xA0") / "x", path_from_utf8("d\xC3\xA9j\xC3\xA0") / path_from_utf8("x"));
}

TEST(PathText, ANameThatIsNotUnicodeKeepsItsBytesAndShowsReplacements) {
#ifdef _WIN32
  const std::filesystem::path path(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'});
  const std::string bytes = "a\xED\xA0\x80" "b";
  EXPECT_EQ(path_display_text(path), "a\xEF\xBF\xBD" "b");
#else
  const std::filesystem::path path(std::string("a\xFF" "b"));
  const std::string bytes = "a\xFF" "b";
  EXPECT_EQ(path_display_text(path), "a\xEF\xBF\xBD" "b");
#endif
  // The raw form keeps the unpaired surrogate or the stray byte, so it fails UTF-8 validation yet
  // converts back to the very same path.
  EXPECT_EQ(path_to_utf8(path), bytes);
  EXPECT_FALSE(is_valid_utf8(path_to_utf8(path)));
  EXPECT_EQ(path_from_utf8(bytes), path);
}

}  // namespace
}  // namespace kdx
