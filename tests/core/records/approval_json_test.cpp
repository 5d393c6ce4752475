/*
 * Checks how MenuArtApproval is read from and written to JSON. kApproval holds the nine members as
 * raw JSON text, and JsonMembers derives variants by adding, replacing or removing members,
 * rendering either an object or a positional array. parse_menu_art_approval reads and then
 * validates, so a well-formed document with too few art entries is refused with the validation
 * text, while visit_menu_art_approval reads without validating. Every reading fault becomes an
 * ArtGateFailed error with a fixed prefix followed by the reader's position.
 */
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/records/approval.hpp"
#include "support/byte_span.hpp"
#include "support/json_members.hpp"

namespace kdx {
namespace {

using test::byte_span;

using test::JsonMembers;
using test::json_quoted;

// Every digest value is 64 'b' characters, already quoted as a JSON string.
const std::string kDigest = json_quoted(std::string(64, 'b'));

// Builds a JSON object that maps each name to kDigest. plus returns a new JsonMembers, which is
// why its result is assigned back each time.
std::string art_map(std::initializer_list<const char*> names) {
  JsonMembers map;
  for (const char* name : names) map = map.plus(name, kDigest);
  return map.text();
}

// The member order here is also the order of the nine-element array form.
const JsonMembers kApproval = {
    {"schema", json_quoted("kdx_menu_art_approval/1")},
    {"stage_slug", json_quoted("col_de_turini")},
    {"rally_slug", json_quoted("monte_carlo")},
    {"approved_by", json_quoted("Art Desk")},
    {"approved_at_utc", json_quoted("2026-12-01T20:15:00Z")},
    {"hero_source", json_quoted("maker_render")},
    {"contact_sheet_sha256", kDigest},
    {"rally_art_sha256", art_map({"logo.png", "background.jpg"})},
    {"stage_art_sha256", art_map({"f.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"})},
};

TEST(MenuArtApprovalJson, ParsesValidatesAndRoundTrips) {
  const auto approval = parse_menu_art_approval(byte_span(kApproval.text()));
  ASSERT_TRUE(approval) << approval.error().message();
  // The stage map is written from f.jpg down to a.jpg, yet a.jpg comes back first, so the parsed
  // map is ordered by key.
  EXPECT_EQ(approval->stage_art_sha256.begin()->first, "a.jpg");
  EXPECT_EQ(approval->approved_date(), "2026-12-01");

  JsonWriter w;
  serialize_menu_art_approval(w, *approval);
  const std::string text = std::move(w).take();
  // The writer indents two spaces per level and writes map keys in key order, so background.jpg
  // precedes logo.png.
  EXPECT_NE(text.find("  \"rally_art_sha256\": {\n    \"background.jpg\": \"" + std::string(64, 'b') +
                      "\",\n    \"logo.png\": "),
            std::string::npos)
      << text;
  EXPECT_EQ(parse_menu_art_approval(byte_span(text)), *approval);

  // An empty map is written as {} on one line. Parsing would refuse the empty map under the
  // two-entry rule, so the text is read back through visit_menu_art_approval instead.
  MenuArtApproval empty_maps = *approval;
  empty_maps.rally_art_sha256.clear();
  JsonWriter w2;
  serialize_menu_art_approval(w2, empty_maps);
  const std::string empty_text = std::move(w2).take();
  EXPECT_NE(empty_text.find("\"rally_art_sha256\": {},"), std::string::npos) << empty_text;
  JsonReader reader(empty_text);
  EXPECT_EQ(visit_menu_art_approval(reader), empty_maps);  // read back without validation
}

TEST(MenuArtApprovalJson, ReadsExtraMembersRepeatedKeysAndTheArrayForm) {
  // Unknown members are skipped whatever their value, even when the same unknown key repeats.
  const auto extra = parse_menu_art_approval(byte_span(kApproval.plus("note", R"({"a":[1,2]})").plus("note", "0").text()));
  EXPECT_TRUE(extra) << extra.error().message();

  const auto array = parse_menu_art_approval(byte_span(kApproval.array_text()));
  EXPECT_TRUE(array) << array.error().message();

  // Within a map a repeated key keeps its later value, the 'b' digest. The duplicate counts only
  // once toward the minimum, so two "a" keys leave one entry and fail the two-entry rule.
  const std::string repeated = JsonMembers{{"logo.png", json_quoted(std::string(64, 'c'))}, {"logo.png", kDigest},
                                           {"x.png", kDigest}}
                                   .text();
  const auto later_wins = parse_menu_art_approval(byte_span(kApproval.with("rally_art_sha256", repeated).text()));
  ASSERT_TRUE(later_wins) << later_wins.error().message();
  EXPECT_EQ(later_wins->rally_art_sha256.at("logo.png"), std::string(64, 'b'));

  const auto counted_once = parse_menu_art_approval(
      byte_span(kApproval.with("rally_art_sha256", JsonMembers{{"a", kDigest}, {"a", kDigest}}.text()).text()));
  ASSERT_FALSE(counted_once);
  EXPECT_EQ(counted_once.error().text, "rally_art_sha256 requires at least 2 entries, found 1");

  // The optional reader turns a JSON null into an empty result rather than an error.
  JsonReader null_reader("null");
  const auto none = deserialize_opt_menu_art_approval(null_reader);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(MenuArtApprovalJson, ReadingFaultsAreMalformedApprovals) {
  struct Case {
    std::string text;
    std::string reason;  // without the reader's position
  };
  // The array form without its last member, leaving eight values where nine are expected.
  const std::string eight = kApproval.without("stage_art_sha256").array_text();
  const Case cases[] = {
      {kApproval.without("stage_art_sha256"), "missing field `stage_art_sha256`"},
      {kApproval.plus("schema", json_quoted("kdx_menu_art_approval/1")), "duplicate field `schema`"},
      {kApproval.with("approved_by", "null"), "invalid type: null, expected a string"},
      {kApproval.with("rally_art_sha256", "null"), "invalid type: null, expected a map"},
      {kApproval.with("rally_art_sha256", "[]"), "invalid type: sequence, expected a map"},
      {kApproval.with("rally_art_sha256", R"({"a.png":1})"), "invalid type: integer `1`, expected a string"},
      {eight, "invalid length 8, expected struct MenuArtApproval with 9 elements"},
      {kApproval.plus("extra", "0").array_text(), "trailing characters"},
      {eight.substr(0, eight.size() - 1) + "," + art_map({"a"}) + ",]", "trailing comma"},
      {"7", "invalid type: integer `7`, expected struct MenuArtApproval"},
      {kApproval.text() + "]", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto approval = parse_menu_art_approval(byte_span(c.text));
    ASSERT_FALSE(approval) << c.text;
    EXPECT_EQ(approval.error().kind, CoreError::Kind::ArtGateFailed) << c.text;
    // Only the prefix is compared, because the message ends with the reader's position.
    const std::string prefix = "malformed menu_art_approval.json: " + c.reason + " at line ";
    EXPECT_EQ(approval.error().text.substr(0, prefix.size()), prefix) << c.text;
  }
}

}  // namespace
}  // namespace kdx
