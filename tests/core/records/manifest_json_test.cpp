/*
 * Tests the JSON form of StageManifest. written serializes with the pretty writer and read parses
 * bytes, so each round trip passes through both. kManifest holds the members as raw JSON for the
 * object form, and kArrayHead holds the first fourteen values of the array form, whose fifteenth
 * value is files. Unset optional members are left out instead of being written as null. Reading
 * accepts nulls for optionals, unknown members and the array form. Errors carry the reader's
 * message and a position, and long offending values are shortened inside the message.
 */
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/records/manifest.hpp"
#include "support/byte_span.hpp"
#include "support/json_members.hpp"

namespace kdx {
namespace {

using test::byte_span;

using test::JsonMembers;
using test::json_quoted;

// 64 hex characters; short_build_id keeps only the first ten.
const std::string kBuildId = "3f5a2c9e8d7b6a5f4e3d2c1b0a9f8e7d6c5b4a3f2e1d0c9b8a7f6e5d4c3b2a1f";

// The file size is the uint64 maximum, which must survive reading without loss.
const JsonMembers kManifest = {
    {"format_version", "1"},
    {"stage_id", json_quoted("col_de_turini")},
    {"rally_id", json_quoted("monte_carlo")},
    {"stage_name", json_quoted("Col de Turini")},
    {"rally_name", json_quoted("Rallye Monte-Carlo")},
    {"build_number", json_quoted("b18-20261201-2015")},
    {"build_id", json_quoted(kBuildId)},
    {"kdx_version", json_quoted("1.4.0")},
    {"game_build_id", json_quoted("20251118")},
    {"maker_name", json_quoted("Brightpine Stages")},
    {"files", R"([{"path":"stage/a.utoc","size":18446744073709551615,"sha256":"00"}])"},
};

// The array form's first fourteen values, without the closing bracket.
const std::string kArrayHead = R"([1,"col_de_turini","monte_carlo","Col de Turini","Rallye Monte-Carlo",)"
                               R"("b18-20261201-2015",")" + kBuildId +
                               R"(",null,"1.4.0","20251118","Brightpine Stages",null,null,null)";

// Every optional member is set. The rally name's quotes and the summary's newline, tab and
// two-byte character make the writer escape text. legacy_replaces includes an empty string, and
// one file size is the uint64 maximum.
StageManifest full_manifest() {
  StageManifest m;
  m.format_version = 1;
  m.stage_id = "col_de_turini";
  m.rally_id = "monte_carlo";
  m.stage_name = "Col de Turini";
  m.rally_name = "Rallye \"Monte-Carlo\"";
  m.build_number = *parse_build_number("b18-20261201-2015");
  m.build_id = kBuildId;
  m.display_label = "Night run";
  m.kdx_version = "1.4.0";
  m.game_build_id = "20251118";
  m.maker_name = "Brightpine Stages";
  m.maker_url = "https://stages.example/turini";
  m.summary = "Hairpins above the clouds.\nDry tarmac.\t\xC3\xA9";
  m.legacy_replaces = std::vector<std::string>{"zz_turini_P", ""};
  m.files = {{"menu_card.json", 2048, std::string(64, 'a')}, {"stage/x.ucas", 18446744073709551615ull, "00"}};
  return m;
}

JsonResult<StageManifest> read(std::string_view text) { return parse_stage_manifest(byte_span(text)); }

std::string written(const StageManifest& m) {
  JsonWriter w;
  serialize_stage_manifest(w, m);
  return std::move(w).take();
}

TEST(StageManifestJson, RoundTripsWithAndWithoutOptionalMembers) {
  StageManifest bare = full_manifest();
  // Without the optionals and with no files, the record must still round-trip.
  bare.display_label.reset();
  bare.maker_url.reset();
  bare.summary.reset();
  bare.legacy_replaces.reset();
  bare.files.clear();
  for (const StageManifest& m : {full_manifest(), bare}) {
    const auto back = read(written(m));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, m);
  }
  const std::string bare_text = written(bare);
  // Neither the optional keys nor the word null appear, so unset optionals are omitted rather than
  // written as null.
  for (const char* key : {"display_label", "maker_url", "summary", "legacy_replaces", "null"})
    EXPECT_EQ(bare_text.find(key), std::string::npos) << key;
}

TEST(StageManifestJson, WritesThePrettyLayoutInDeclarationOrder) {
  StageManifest m = full_manifest();
  m.rally_name = "R";
  m.display_label.reset();
  m.summary.reset();
  // An empty but present list is written as [], unlike an unset one, which is omitted.
  m.legacy_replaces = std::vector<std::string>{};
  m.files.resize(1);
  // Two-space indentation, members in declaration order, and each file written as a nested object.
  EXPECT_EQ(written(m), R"({
  "format_version": 1,
  "stage_id": "col_de_turini",
  "rally_id": "monte_carlo",
  "stage_name": "Col de Turini",
  "rally_name": "R",
  "build_number": "b18-20261201-2015",
  "build_id": ")" + kBuildId + R"(",
  "kdx_version": "1.4.0",
  "game_build_id": "20251118",
  "maker_name": "Brightpine Stages",
  "maker_url": "https://stages.example/turini",
  "legacy_replaces": [],
  "files": [
    {
      "path": "menu_card.json",
      "size": 2048,
      "sha256": ")" + std::string(64, 'a') + R"("
    }
  ]
})");
}

TEST(StageManifestJson, ReadsOptionalNullsUnknownKeysAndTheArrayForm) {
  const std::string null_optionals = kManifest.with("display_label", "null").with("maker_url", "null").text();
  // Unknown keys may repeat and hold any nested value; only known keys are refused as duplicates.
  const std::string unknown = kManifest.plus("extra", R"({"a":[1,{"b":null}]})").plus("extra", "[[]]").text();
  const std::string array15 = kArrayHead + R"(,[["stage/a.utoc",18446744073709551615,"00"]]])";
  const auto base = read(kManifest.text());
  ASSERT_TRUE(base) << base.error().message();
  EXPECT_FALSE(base->display_label);
  EXPECT_EQ(base->files, (std::vector<ManifestFileEntry>{{"stage/a.utoc", 18446744073709551615ull, "00"}}));
  EXPECT_EQ(base->short_build_id(), "3f5a2c9e8d");
  // Each variant, including one with a trailing newline, must read back equal to the plain object.
  for (const std::string& text : {null_optionals, unknown, array15, kManifest.text() + "\n"}) {
    const auto m = read(text);
    ASSERT_TRUE(m) << text << ": " << m.error().message();
    EXPECT_EQ(*m, *base) << text;
  }
  // Reading does not check content: format version 7, an empty stage_id and an empty file list are
  // all accepted.
  const auto lax = read(kManifest.with("format_version", "7").with("stage_id", json_quoted("")).with("files", "[]").text());
  ASSERT_TRUE(lax) << lax.error().message();
  EXPECT_EQ(lax->format_version, 7u);
  EXPECT_TRUE(lax->files.empty());
}

TEST(StageManifestJson, RefusesWithTheReaderMessage) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string array14 = kArrayHead + "]";
  const std::string array7 = R"([1,"col_de_turini","monte_carlo","Col de Turini","Rallye Monte-Carlo",)"
                             R"("b18-20261201-2015",")" + kBuildId + R"("])";
  const std::string array11 = array7.substr(0, array7.size() - 1) + R"(,null,"1.4.0","20251118","Brightpine Stages"])";
  // A hostile value is repeated only in part.
  const std::string huge = json_quoted(std::string(300000, 'A'));
  // The message keeps the first 300 bytes, then an ellipsis and the full length in bytes. The
  // build number error shortens the quoted text in the same way.
  const std::string cut = std::string(300, 'A') + "\u2026 (cut, 300000 bytes in all)";
  // Known keys are refused when repeated, even when both values are null. When several fields are
  // missing, stage_id is reported before files. 4294967296 is 2^32, one past the u32 maximum. A
  // negative number is an invalid value, while 1.5 is an invalid type. A file entry in array form
  // needs all three values.
  const Case cases[] = {
      {kManifest.with("format_version", huge), "invalid type: string \"" + cut + "\", expected u32"},
      {kManifest.with("build_number", huge), "invalid build number '" + cut + "': expected format b<N>-YYYYMMDD-HHMM"},
      {kManifest.plus("stage_id", json_quoted("col_de_turini")), "duplicate field `stage_id`"},
      {kManifest.plus("summary", "null").plus("summary", "null"), "duplicate field `summary`"},
      {kManifest.without("stage_id").without("files"), "missing field `stage_id`"},
      {kManifest.without("files"), "missing field `files`"},
      {kManifest.with("build_number", json_quoted("b018-20261201-2015")),
       "invalid build number 'b018-20261201-2015': expected format b<N>-YYYYMMDD-HHMM"},
      {kManifest.with("build_number", "18"), "invalid type: integer `18`, expected a string"},
      {kManifest.with("format_version", "-1"), "invalid value: integer `-1`, expected u32"},
      {kManifest.with("format_version", "1.5"), "invalid type: floating point `1.5`, expected u32"},
      {kManifest.with("format_version", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {kManifest.with("stage_id", "null"), "invalid type: null, expected a string"},
      {kManifest.with("legacy_replaces", "[1]"), "invalid type: integer `1`, expected a string"},
      {kManifest.with("files", R"([{"path":"a","size":-1,"sha256":"00"}])"),
       "invalid value: integer `-1`, expected u64"},
      {kManifest.with("files", R"([{"path":"a","sha256":"00"}])"), "missing field `size`"},
      {kManifest.with("files", R"([["a",1]])"), "invalid length 2, expected struct ManifestFileEntry with 3 elements"},
      {kManifest.with("files", "{}"), "invalid type: map, expected a sequence"},
      {array14, "invalid length 14, expected struct StageManifest with 15 elements"},
      // A short array reports the values it holds, also when it ends before an optional member.
      {array7, "invalid length 7, expected struct StageManifest with 15 elements"},
      {array11, "invalid length 11, expected struct StageManifest with 15 elements"},
      {kArrayHead + ",[],0]", "trailing characters"},
      {kManifest.text() + " {}", "trailing characters"},
      {"\"manifest\"", "invalid type: string \"manifest\", expected struct StageManifest"},
  };
  for (const auto& c : cases) {
    const auto m = read(c.text);
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error().text, c.error) << c.text;
    // Every reading error, whether about type, length or trailing text, carries a position.
    EXPECT_TRUE(m.error().position) << c.text;
  }
}

// short_build_id keeps up to ten bytes. A shorter id is returned whole, and a cut that would split
// a character backs off to nine bytes.
TEST(StageManifestJson, ShortBuildIdKeepsWholeCharacters) {
  StageManifest m;
  m.build_id = "abcd";
  EXPECT_EQ(m.short_build_id(), "abcd");
  m.build_id = kBuildId;
  EXPECT_EQ(m.short_build_id(), "3f5a2c9e8d");
  m.build_id = "123456789\xC3\xA9xyz";
  EXPECT_EQ(m.short_build_id(), "123456789");
}

}  // namespace
}  // namespace kdx
