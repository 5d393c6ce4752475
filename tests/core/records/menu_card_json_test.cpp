/*
 * Checks that menu cards read from JSON and written back agree. Parsed text must equal a card
 * built in code, and written text must either match a fixed layout or contain chosen fragments.
 * The written text must also read back to an equal card. The JsonMembers tables supply base
 * objects; tests replace, drop or append members with with, without and plus, then render them
 * with text. The read and written helpers wrap parse_menu_card and serialize_menu_card so every
 * test goes through the same two entry points. Refusal cases compare only the bare error text, and
 * a last test checks the line and column that message adds.
 */
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/records/menu_card.hpp"
#include "support/byte_span.hpp"
#include "support/json_members.hpp"

namespace kdx {
namespace {

using test::byte_span;

using test::JsonMembers;
using test::json_quoted;

JsonResult<MenuCard> read(std::string_view text) { return parse_menu_card(byte_span(text)); }

std::string written(const MenuCard& card) {
  JsonWriter w;
  serialize_menu_card(w, card);
  return std::move(w).take();
}

// The level is kept as raw text because it is spliced both into kCard's object form and into the
// positional array form in the accepted-forms test.
const std::string kLevel = R"({"row_name":"Lvl","template_row":"LvlT","package_path":"/Game/L","asset_name":"L"})";
const JsonMembers kLocation = {{"row_name", json_quoted("Loc")}, {"name", json_quoted("Monte")},
                               {"history_and_trivia", json_quoted("Old")}};
const JsonMembers kTrack = {{"row_name", json_quoted("Trk")}, {"template_row", json_quoted("TrkT")}, {"name", json_quoted("Turini")}};
// A variant with its required members and none of the optional ones. length_km is the integer 12,
// so the reader must accept an integer where a 32-bit float is expected. surface and
// surface_template_row are absent, so their defaults get tested.
const JsonMembers kVariant = {
    {"row_name", json_quoted("Var")},       {"template_row", json_quoted("VarT")}, {"name", json_quoted("Turini")},
    {"stage_name", json_quoted("SS1")},     {"length_km", "12"},              {"average_road_width_m", "5.5"},
    {"elevation_min_m", "600.25"},     {"elevation_max_m", "1607"},      {"elevation_start_m", "612.5"},
    {"start_lat", "43.9774"},          {"start_lon", "7.3906"},          {"sectors_km", "[0.1, 12.3]"},
};
// The smallest card the reader accepts; the refusal cases drop format_version, level, track and
// variants in turn to show each one is required.
const JsonMembers kCard = {{"format_version", "1"}, {"level", kLevel}, {"location", kLocation},
                           {"track", kTrack},       {"variants", "[]"}};

// Built field by field to equal what kCard reads as. Members it leaves alone must hold the
// defaults the reader fills in, such as the release channel and an empty tracks_textures.
MenuCard minimal_card() {
  MenuCard c;
  c.format_version = 1;
  c.level = {"Lvl", "LvlT", "/Game/L", "L"};
  c.location.row_name = "Loc";
  c.location.name = "Monte";
  c.location.history_and_trivia = "Old";
  // The trailing empty braces leave the remaining track members empty, so the fixed form below
  // shows its image rows as null.
  c.track = {"Trk", "TrkT", "Turini", {}, {}, {}};
  return c;
}

// Sets values chosen to stress the writer: a name with quotes that need escaping, non-ASCII UTF-8,
// floats at the edges of the 32-bit range, a double that needs all its digits, and negative zero.
// It also adds two variants that differ only in a missing surface and an empty sector list.
MenuCard full_card() {
  MenuCard c = minimal_card();
  c.channel = ReleaseChannel::Draft;
  c.menu_art_approved = false;
  c.menu_art_approved_by = "Art \"Desk\"";
  c.menu_art_approved_at_utc = "2026-12-01T20:15:00Z";
  c.surface = Surface::Snow;
  c.location.template_row = "LocT";
  c.location.surface = Surface::Gravel;
  c.location.logo = TextureEntry{"T_Logo", "T_Stock", "/Game/UI/Logo", "Logo"};
  c.track.track_image_row = "T_Track";
  VariantCard v;
  v.row_name = "Var";
  v.template_row = "VarT";
  v.surface_template_row = "VarSurfaceT";
  v.surface = Surface::Tarmac;
  v.name = "Turini \xC3\xA9t\xC3\xA9";
  v.stage_name = "SS1";
  // 12.3f is not exactly 12.3. The round-trip test expects 12.3 in the text, which needs the
  // shortest text that reads back to the same float rather than the widened double.
  v.length_km = 12.3f;
  v.average_road_width_m = 1e-7f;
  v.elevation_min_m = -12.5;
  v.elevation_max_m = 1e16;
  // The largest finite 32-bit float; the refusal cases show that values beyond it, of either sign,
  // are out of range when read.
  v.elevation_start_m = 3.4028235e38f;
  // Needs sixteen significant digits to round-trip as a double, so a writer that rounds to fewer
  // digits would change the value.
  v.start_lat = 43.97740000000001;
  // Negative zero compares equal to zero, so the written text is searched separately for -0.0 to
  // confirm the sign is kept.
  v.start_lon = -0.0;
  v.sectors_km = {0.1f, 4.2f, 12.3f};
  v.map_small_row = "T_Small";
  // Two copies so the second can differ: clearing its surface and its sectors gives a null surface
  // and an empty array in the same card.
  c.variants = {v, v};
  c.variants[1].surface.reset();
  c.variants[1].sectors_km.clear();
  c.tracks_textures = {{"T_Map", "T_Stock", "/Game/UI/Map", "Map"}};
  c.loading_screen = TextureEntry{"T_Load", "T_Stock", "/Game/UI/Load", "Load"};
  return c;
}

TEST(MenuCardJson, MinimalCardReadsWithDefaultsAndWritesItsFixedForm) {
  const auto card = read(kCard.text());
  ASSERT_TRUE(card) << card.error().message();
  // Members absent from kCard must come out as minimal_card's defaults.
  EXPECT_EQ(*card, minimal_card());
  EXPECT_EQ(card->channel, ReleaseChannel::Release);
  EXPECT_TRUE(card->tracks_textures.empty());

  // The written form has a fixed member order and a two-space indent. Unset top-level members such
  // as surface and loading_screen are left out. Unset members inside location and track are
  // written as null, and the empty location template_row as an empty string.
  const std::string text = written(*card);
  EXPECT_EQ(text, R"({
  "format_version": 1,
  "channel": "release",
  "level": {
    "row_name": "Lvl",
    "template_row": "LvlT",
    "package_path": "/Game/L",
    "asset_name": "L"
  },
  "location": {
    "row_name": "Loc",
    "template_row": "",
    "name": "Monte",
    "history_and_trivia": "Old",
    "logo": null,
    "background": null
  },
  "track": {
    "row_name": "Trk",
    "template_row": "TrkT",
    "name": "Turini",
    "map_texture_row": null,
    "track_image_row": null,
    "lobby_track_image_row": null
  },
  "variants": [],
  "tracks_textures": []
})");
  // Reading the fixed form back must give the same card, so the nulls and empty strings the writer
  // produces are accepted as input.
  EXPECT_EQ(read(text), *card);
}

TEST(MenuCardJson, FullCardRoundTripsKeepingFloatWidths) {
  const MenuCard card = full_card();
  // The text is searched for fragments rather than compared whole, so only the number, enum and
  // layout spellings listed below are pinned.
  const std::string text = written(card);
  const auto back = read(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, card);
  // Each float appears in its shortest form at its own width, very large or small magnitudes in
  // exponent form with a signed exponent. The eight-space indent shows that sectors_km is written
  // one element per line inside the variants array.
  for (const char* piece : {"\"length_km\": 12.3,", "\"average_road_width_m\": 1e-7,", "\"elevation_max_m\": 1e+16,",
                            "\"elevation_start_m\": 3.4028235e+38,", "\"start_lon\": -0.0,",
                            "\"start_lat\": 43.97740000000001,", "\"sectors_km\": [\n        0.1,",
                            "\"sectors_km\": [],", "\"variant_image_row\": null,", "\"surface\": \"snow\",",
                            "\"channel\": \"draft\",", "\"menu_art_approved\": false,"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

TEST(MenuCardJson, ReadsTheAcceptedForms) {
  // at(0) throws if the variants list is empty, so each text passed here must read as a card with
  // at least one variant.
  const auto variant_of = [](const std::string& card_text) { return read(card_text)->variants.at(0); };
  const std::string with_variant = kCard.with("variants", "[" + kVariant.text() + "]");
  const VariantCard v = variant_of(with_variant);
  EXPECT_EQ(v.length_km, 12.0f);
  EXPECT_EQ(v.sectors_km, (std::vector<float>{0.1f, 12.3f}));
  EXPECT_EQ(v.elevation_max_m, 1607.0);
  EXPECT_EQ(v.surface_template_row, "");
  // An integral float is written with .0, so the integer 12 read in comes out as 12.0.
  EXPECT_EQ(written(*read(with_variant)).find("\"length_km\": 12.0,") != std::string::npos, true);

  struct Case {
    const char* name;
    std::string text;
    std::function<bool(const MenuCard&)> holds;
  };
  // Each case edits kCard in one way and checks only the members that edit touches. Unknown
  // members at any depth are skipped, even when repeated. Enums also read as a single-key object,
  // and the whole card may be an array of its members in order with the last two left off.
  // 4294967295 is the largest u32, and trailing white space is allowed.
  const Case cases[] = {
      {"surface null", kCard.with("surface", "null"), [](auto& c) { return !c.surface; }},
      {"surface as object", kCard.with("surface", R"({"snow":null})"), [](auto& c) { return c.surface == Surface::Snow; }},
      {"channel as object", kCard.with("channel", R"({"draft":null})"),
       [](auto& c) { return c.channel == ReleaseChannel::Draft; }},
      {"location surface null", kCard.with("location", kLocation.with("surface", "null")),
       [](auto& c) { return !c.location.surface; }},
      {"variant surface null", kCard.with("variants", "[" + kVariant.with("surface", "null").text() + "]"),
       [](auto& c) { return !c.variants[0].surface; }},
      {"optional textures null",
       kCard.with("loading_screen", "null").with("location", kLocation.with("logo", "null").with("background", "null")),
       [](auto& c) { return !c.loading_screen && !c.location.logo && !c.location.background; }},
      {"texture as array", kCard.with("loading_screen", R"(["a","b","c","d"])"),
       [](auto& c) { return c.loading_screen == TextureEntry{"a", "b", "c", "d"}; }},
      {"unknown keys at every depth, repeated",
       kCard.plus("x", R"({"y":[1,{"z":null}]})").plus("x", "2").with("track", kTrack.plus("extra", "[[]]")),
       [](auto& c) { return c == minimal_card(); }},
      {"first ten values as an array",
       R"([1,"release",null,null,null,null,)" + kLevel + "," + kLocation.text() + "," + kTrack.text() + ",[]]",
       [](auto& c) { return c == minimal_card(); }},
      {"32-bit value of one tenth", kCard.with("variants", "[" + kVariant.with("length_km", "0.1").text() + "]"),
       [](auto& c) { return c.variants[0].length_km == 0.1f; }},
      {"largest format version", kCard.with("format_version", "4294967295"),
       [](auto& c) { return c.format_version == 4294967295u; }},
      {"followed by white space", kCard.text() + " \r\n\t", [](auto& c) { return c == minimal_card(); }},
  };
  for (const auto& c : cases) {
    const auto card = read(c.text);
    ASSERT_TRUE(card) << c.name << ": " << card.error().message();
    EXPECT_TRUE(c.holds(*card)) << c.name;
  }
}

TEST(MenuCardJson, RefusesWithTheReaderMessage) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Wraps one edited variant in a one-element variants list, so each variant rule is tried inside
  // a card that is otherwise valid.
  const auto with_variant = [](const JsonMembers& v) { return kCard.with("variants", "[" + v.text() + "]").text(); };
  // A missing member is reported in declaration order, so with two gone only the earlier one is
  // named. channel may not be null though surface may, and enum names match case-sensitively.
  // Values beyond the f32 range are refused both alone and inside sectors_km, and an array card
  // longer than twelve elements ends in trailing characters.
  const Case cases[] = {
      {"{}", "missing field `format_version`"},
      {kCard.without("format_version").without("level"), "missing field `format_version`"},
      {kCard.without("level").without("track"), "missing field `level`"},
      {kCard.without("variants"), "missing field `variants`"},
      {kCard.with("channel", "null"), "expected value"},
      {kCard.with("channel", json_quoted("Release")), "unknown variant `Release`, expected `release` or `draft`"},
      {kCard.with("surface", json_quoted("Tarmac")), "unknown variant `Tarmac`, expected one of `tarmac`, `gravel`, `snow`"},
      {kCard.with("surface", R"({"ice":null})"), "unknown variant `ice`, expected one of `tarmac`, `gravel`, `snow`"},
      {kCard.with("surface", "1"), "expected value"},
      {kCard.with("level", "null"), "invalid type: null, expected struct LevelCard"},
      {kCard.with("location", "true"), "invalid type: boolean `true`, expected struct LocationCard"},
      {kCard.with("tracks_textures", "null"), "invalid type: null, expected a sequence"},
      {kCard.with("location", kLocation.with("template_row", "null")), "invalid type: null, expected a string"},
      {kCard.with("location", kLocation.without("history_and_trivia")), "missing field `history_and_trivia`"},
      {kCard.plus("surface", "null").plus("surface", "null"), "duplicate field `surface`"},
      {kCard.with("format_version", "1.5"), "invalid type: floating point `1.5`, expected u32"},
      {kCard.with("format_version", "-1"), "invalid value: integer `-1`, expected u32"},
      {kCard.with("format_version", json_quoted("1")), "invalid type: string \"1\", expected u32"},
      {kCard.with("menu_art_approved", "1"), "invalid type: integer `1`, expected a boolean"},
      {kCard.with("menu_art_approved_by", "[]"), "invalid type: sequence, expected a string"},
      {with_variant(kVariant.plus("row_name", json_quoted("Var"))), "duplicate field `row_name`"},
      {with_variant(kVariant.with("length_km", json_quoted("12"))), "invalid type: string \"12\", expected f32"},
      {with_variant(kVariant.with("start_lat", "null")), "invalid type: null, expected f64"},
      {with_variant(kVariant.with("sectors_km", "null")), "invalid type: null, expected a sequence"},
      {with_variant(kVariant.with("length_km", "1e39")), "number out of range for f32"},
      {with_variant(kVariant.with("elevation_start_m", "-3.5e38")), "number out of range for f32"},
      {with_variant(kVariant.with("sectors_km", "[1, 1e39]")), "number out of range for f32"},
      {kCard.with("variants", R"([["Var","VarT"]])"), "invalid length 4, expected struct VariantCard with 18 elements"},
      {kCard.with("loading_screen", "[]"), "invalid length 0, expected struct TextureEntry with 4 elements"},
      {"[1]", "invalid length 6, expected struct MenuCard with 12 elements"},
      {R"([1,"release",null,null,null,null,)" + kLevel + "," + kLocation.text() + "," + kTrack.text() +
           R"(,[],[],null,0])",
       "trailing characters"},
      {kCard.text() + "x", "trailing characters"},
  };
  // error().text holds the reader's wording alone; message() adds the position, as the next test
  // shows.
  for (const auto& c : cases) {
    const auto card = read(c.text);
    ASSERT_FALSE(card) << c.text;
    EXPECT_EQ(card.error().text, c.error) << c.text;
  }
}

TEST(MenuCardJson, MessagesCarryThePositionWhereReadingStopped) {
  const auto card = read("{\n  \"format_version\": 1\n}");
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error().message(), "missing field `level` at line 3 column 1");
}

}  // namespace
}  // namespace kdx
