/*
 * Checks the exact JSON text built by JsonWriter and the write_json_field_* helpers, along with
 * the standalone string and float formatters. Each case opens an object with begin_object and adds
 * fields through the helpers. Nested containers are closed with end_object or end_array, and the
 * top level with json_pretty_end_object, before text() is compared in full. Together the cases pin
 * down two-space indentation, inline empty containers, escaping, float width and non-finite
 * handling, byte-ordered map keys, and path fields that reject invalid UTF-8 without touching the
 * text already written.
 */
#include "core/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/path_text.hpp"
#include "core/json/float_text.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

// The expected text stops at the closing brace, so any trailing line break after it would fail the
// comparison.
TEST(JsonWriter, OneTextMemberIsThreeLinesWithoutFinalLineBreak) {
  JsonWriter w;
  w.begin_object();
  write_json_field_str(w, "stage_id", "col_du_turini");
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(), "{\n  \"stage_id\": \"col_du_turini\"\n}");
}

// An empty list, an empty map and an empty nested object each print as [] or {} right after their
// key, with no line of their own inside.
TEST(JsonWriter, EmptyListsAndMapsStayOnTheMemberLine) {
  JsonWriter w;
  w.begin_object();
  write_json_field_string_list(w, "mod_files", {});
  write_json_field_sha256_map(w, "stage_art_sha256", {});
  w.key("empty");
  w.begin_object();
  w.end_object();
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(), "{\n  \"mod_files\": [],\n  \"stage_art_sha256\": {},\n  \"empty\": {}\n}");
  // A top-level object that gets no members and is closed with plain end_object comes out as just
  // "{}".
  JsonWriter empty;
  empty.begin_object();
  empty.end_object();
  EXPECT_EQ(empty.text(), "{}");
}

TEST(JsonWriter, NestedObjectsAndArraysIndentTwoSpacesPerLevel) {
  JsonWriter w;
  w.begin_object();
  w.key("level");
  w.begin_object();
  write_json_field_str(w, "row_name", "r");
  write_json_field_u32(w, "format_version", 1);
  w.end_object();
  w.key("files");
  w.begin_array();
  for (int i = 0; i < 2; ++i) {
    w.begin_object();
    // The largest 64-bit value must appear with all 20 digits, so the writer cannot pass it
    // through a double.
    write_json_field_u64(w, "size", 18446744073709551615ull);
    // The first array element gets true and the second gets false, which shows each object in the
    // array keeps its own fields.
    write_json_field_bool(w, "existed_before", i == 0);
    w.end_object();
  }
  w.end_array();
  write_json_field_string_list(w, "mod_files", std::vector<std::string>{"a.pak", "b.utoc"});
  // An absent optional writes null, while an engaged but empty list writes [], so readers can tell
  // "missing" apart from "empty".
  write_json_field_opt_str(w, "sha256", std::nullopt);
  write_json_field_opt_string_list(w, "legacy_replaces", std::nullopt);
  write_json_field_opt_string_list(w, "also", std::vector<std::string>{});
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"level\": {\n"
            "    \"row_name\": \"r\",\n"
            "    \"format_version\": 1\n"
            "  },\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"size\": 18446744073709551615,\n"
            "      \"existed_before\": true\n"
            "    },\n"
            "    {\n"
            "      \"size\": 18446744073709551615,\n"
            "      \"existed_before\": false\n"
            "    }\n"
            "  ],\n"
            "  \"mod_files\": [\n"
            "    \"a.pak\",\n"
            "    \"b.utoc\"\n"
            "  ],\n"
            "  \"sha256\": null,\n"
            "  \"legacy_replaces\": null,\n"
            "  \"also\": []\n"
            "}");
}

TEST(JsonWriter, TextsEscapeQuotesBackslashesAndControlsOnly) {
  struct Case {
    std::string text;
    const char* written;
  };
  const Case cases[] = {
      {"a\tb\nc", "\"a\\tb\\nc\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Games\\acr", "\"C:\\\\Games\\\\acr\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\b\f\r", "\"\\b\\f\\r\""},
      {"a/b \x7f caf\xc3\xa9", "\"a/b \x7f caf\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.written) << c.text;
  }
}

// Doubles print in plain decimal up to 1e15, with ".0" added when integral (1e15 gives
// "1000000000000000.0"), and switch to an exponent at 1e16 ("1e+16"). Small values stay plain down
// to 0.00001, while 0.000001 becomes "1e-6". Infinity and NaN write null.
TEST(JsonWriter, FloatsTakeTheShortestFormOfTheirOwnWidth) {
  struct Case64 {
    double value;
    const char* written;
  };
  const Case64 doubles[] = {
      {1e15, "1000000000000000.0"}, {1e16, "1e+16"},        {0.00001, "0.00001"},     {0.000001, "1e-6"},
      {1.5e20, "1.5e+20"},          {0.0, "0.0"},           {-0.0, "-0.0"},           {12.0, "12.0"},
      {123.456, "123.456"},         {-2.5e-10, "-2.5e-10"}, {45.123456789, "45.123456789"},
      {0.1 + 0.2, "0.30000000000000004"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},           {1234567890123456.0, "1234567890123456.0"}, {1.5e16, "1.5e+16"},
      {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"},
  };
  for (const auto& c : doubles) EXPECT_EQ(format_json_f64(c.value), c.written) << c.written;

  // Floats use the shortest form for float precision, so 0.1f gives "0.1" and not its longer
  // double expansion. Their switch points differ from doubles: 1e12f stays plain but 1e13f uses an
  // exponent, and 1e-6f stays plain but 1e-7f does not.
  struct Case32 {
    float value;
    const char* written;
  };
  const Case32 floats[] = {
      {0.1f, "0.1"},         {12.3f, "12.3"},    {12.0f, "12.0"},         {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},      {1e-6f, "0.000001"}, {1e-7f, "1e-7"},        {-3.25f, "-3.25"},
      {16777216.0f, "16777216.0"}, {std::nanf(""), "null"}, {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : floats) EXPECT_EQ(format_json_f32(c.value), c.written) << c.written;

  // The field helpers use the same formatters, so a NaN float field writes null and a 1e16 double
  // field writes 1e+16.
  JsonWriter w;
  w.begin_object();
  write_json_field_f32(w, "length_km", std::nanf(""));
  write_json_field_f64(w, "start_lat", 1e16);
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(), "{\n  \"length_km\": null,\n  \"start_lat\": 1e+16\n}");
}

// The message form drops the "+" from positive exponents (1e16 gives "1e16") but keeps the "-" on
// negative ones.
TEST(JsonWriter, MessageFloatsHaveNoPlusSignInTheirExponent) {
  EXPECT_EQ(format_float_in_message(1.0), "1.0");
  EXPECT_EQ(format_float_in_message(1e16), "1e16");
  EXPECT_EQ(format_float_in_message(1.5e-7), "1.5e-7");
}

// Keys are sorted by unsigned byte value whatever order they are given in: "Z" (0x5a) comes before
// "a" (0x61) and "b", and the key that starts with byte 0xc3 comes last.
TEST(JsonWriter, MapKeysComeInAscendingByteOrder) {
  JsonWriter w;
  w.begin_object();
  write_json_field_sha256_map(w, "m", {{"b", "2"}, {"\xc3\xa9", "3"}, {"Z", "0"}, {"a", "1"}});
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(),
            "{\n  \"m\": {\n    \"Z\": \"0\",\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"\xc3\xa9\": \"3\"\n  }\n}");
}

// The path helpers return a result that tests as a bool. On failure the writer's text is left
// exactly as before, so the object can still be closed cleanly.
TEST(JsonWriter, PathsMustBeValidUtf8) {
  JsonWriter w;
  w.begin_object();
  ASSERT_TRUE(write_json_field_path(w, "final_path", path_from_utf8("mods/caf\xc3\xa9.pak")));
  ASSERT_TRUE(write_json_field_opt_path(w, "tmp_path", std::nullopt));
  const std::string before = w.text();
  // non_unicode_name yields a file name that is not valid UTF-8, so writing this path must fail
  // even though the field is optional.
  auto bad = write_json_field_opt_path(w, "backup_path", "mods" / test::non_unicode_name("", ".pak"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "path contains invalid UTF-8 characters");
  // to_core_error keeps the message and adds the "JSON error: " prefix.
  EXPECT_EQ(to_core_error(bad.error()).message(), "JSON error: path contains invalid UTF-8 characters");
  EXPECT_EQ(w.text(), before);
  json_pretty_end_object(w);
  EXPECT_EQ(w.text(), "{\n  \"final_path\": \"mods/caf\xc3\xa9.pak\",\n  \"tmp_path\": null\n}");
}

}  // namespace
}  // namespace kdx
