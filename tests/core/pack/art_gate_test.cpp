/*
 * Tests the menu-card art gate. is_stock_ui_texture spots references to stock game UI.
 * check_menu_card_art_rules requires a custom logo, stage textures and row bindings.
 * stage_package_roots lists the package folders a stage may use, and check_level_package_path
 * keeps the level path inside them. Each rule case starts from test::valid_menu_card and changes
 * one thing, so exactly one message is expected.
 */
#include "core/pack/art_gate.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/pack/package_roots.hpp"
#include "support/pack_builder.hpp"

namespace kdx {
namespace {

// Flattens the result to "ok" or the error text, so cases compare plain strings.
std::string art_failure(const MenuCard& card) {
  auto r = check_menu_card_art_rules(card);
  return r ? "ok" : r.error().message();
}

TEST(ArtGate, StockTextureReferences) {
  // Leading spaces are skipped and case is ignored. A reference is stock if it starts with
  // /game/data/ui/ or /game/ui/, or if its last segment starts with a stock name. my_t_munster and
  // an empty last segment therefore do not count, and uix does not match the ui/ prefix.
  for (auto ref : {"/game/data/ui/x", "  /GAME/DATA/UI/x", "/game/ui/stock/a", "T_Munster_Logo", "t_MUNSTER",
                   "/Game/kdx/r/t_vargasenXYZ.t", "t_rallywales"})
    EXPECT_TRUE(is_stock_ui_texture(ref)) << ref;
  for (auto ref : {"", "   ", "/Game/kdx/r/my_t_munster", "/game/kdx/t_munster/", "/game/data/uix/a"})
    EXPECT_FALSE(is_stock_ui_texture(ref)) << ref;
}

TEST(ArtGate, ValidCardPassesAndEachRuleReportsItsText) {
  EXPECT_EQ(art_failure(test::valid_menu_card()), "ok");
  const std::string p = "invalid manifest: menu_card.json ";
  struct Case {
    std::string name;
    std::function<void(MenuCard&)> mutate;
    std::string message;
  };
  // The blank-background row shows the card rules refuse blank paths with the stock message, even
  // though is_stock_ui_texture is false for blank text. Clearing both logo and textures yields the
  // logo message, so the logo is checked first. Row lookups keep case and spaces. Within a
  // variant, map_small_row is named before elevation_map_row, and an unknown variant_image_row is
  // reported before a missing map_small_row.
  const Case cases[] = {
      {"no logo", [](auto& c) { c.location.logo.reset(); c.tracks_textures.clear(); },
       p + "missing required custom location.logo texture (pass --dev-smoke only for internal tests)"},
      {"blank background", [](auto& c) { c.location.background->package_path = "  "; },
       p + "location.background references forbidden stock UI texture '  '"},
      {"stock logo", [](auto& c) { c.location.logo->package_path = "/Game/Data/UI/T_Logo"; },
       p + "location.logo references forbidden stock UI texture '/Game/Data/UI/T_Logo'"},
      {"stock loading", [](auto& c) { c.loading_screen = TextureEntry{"L", "T", "/Game/t_munster_load", "A"}; },
       p + "loading_screen references forbidden stock UI texture '/Game/t_munster_load'"},
      {"no textures", [](auto& c) { c.tracks_textures.clear(); },
       p + "tracks_textures is empty: custom stage UI textures are required (pass --dev-smoke only for internal tests)"},
      {"stock row", [](auto& c) { c.tracks_textures[1].package_path = "/game/ui/stock/x"; },
       p + "tracks_textures row 'Image_s' references forbidden stock UI texture '/game/ui/stock/x'"},
      {"missing track binding", [](auto& c) { c.track.track_image_row.reset(); },
       p + "missing required custom stage UI binding 'track.track_image_row'"},
      {"case differs", [](auto& c) { c.track.map_texture_row = "map_s"; },
       p + "'track.map_texture_row' ('map_s') not found in tracks_textures"},
      {"variant missing", [](auto& c) { c.variants[0].map_small_row.reset(); c.variants[0].elevation_map_row.reset(); },
       p + "variant 'Variant_s' missing required custom stage UI binding 'map_small_row'"},
      {"variant unknown", [](auto& c) { c.variants[0].variant_image_row = "Nope "; c.variants[0].map_small_row.reset(); },
       p + "variant 'Variant_s' 'variant_image_row' ('Nope ') not found in tracks_textures"},
  };
  for (const auto& c : cases) {
    auto card = test::valid_menu_card();
    c.mutate(card);
    EXPECT_EQ(art_failure(card), c.message) << c.name;
  }
  // An empty loading-screen path, a repeated texture row and no variants are each accepted.
  auto card = test::valid_menu_card();
  card.loading_screen = TextureEntry{"L", "T", "", "A"};
  card.tracks_textures.push_back(card.tracks_textures[0]);
  card.variants.clear();
  EXPECT_EQ(art_failure(card), "ok");
}

TEST(ArtGate, PackageRoots) {
  using Roots = std::vector<std::string>;
  // Without a card only the stage root is given, lowercased from R and S.
  EXPECT_EQ(stage_package_roots("R", "S", nullptr), Roots{"kdx/r/s/"});
  auto card = test::valid_menu_card();
  // Spaces are trimmed and case lowered, giving kdx/r/level_a/. kdx/r/ui/ comes from the card's
  // art paths, as the next step shows by moving the logo away.
  card.level.row_name = " Level_A ";
  EXPECT_EQ(stage_package_roots("r", "s", &card), (Roots{"kdx/r/s/", "kdx/r/level_a/", "kdx/r/ui/"}));
  // A level row equal to the stage adds no second root.
  card.level.row_name = "s";
  card.location.logo->package_path = "/Game/other/T";
  EXPECT_EQ(stage_package_roots("r", "s", &card), (Roots{"kdx/r/s/", "kdx/r/ui/"}));  // background still matches
  card.location.background.reset();
  // With the background gone and a dot in the level row, neither extra root is added.
  card.level.row_name = "a.b";
  EXPECT_EQ(stage_package_roots("r", "s", &card), Roots{"kdx/r/s/"});
  // A 65-character level row is dropped as well. The expected list shows the ids tellune and vi5
  // also get tellune/ and telluneownveg/.
  card.level.row_name = std::string(65, 'a');
  EXPECT_EQ(stage_package_roots("tellune", "vi5", &card), (Roots{"kdx/tellune/vi5/", "tellune/", "telluneownveg/"}));
}

TEST(ArtGate, LevelPackagePath) {
  auto check = [](std::string path) {
    auto card = test::valid_menu_card();
    card.level.package_path = path;
    auto r = check_level_package_path("r", "s", card);
    return r ? "ok" : r.error().message();
  };
  const std::string p = "security sandbox rejected pack: menu_card.json level.package_path '";
  EXPECT_EQ(check("/Game/kdx/r/s/Maps/Stage"), "ok");
  // Surrounding spaces are trimmed and case is ignored before the path is matched against the
  // roots.
  EXPECT_EQ(check("  /GAME/KDX/R/S/x  "), "ok");
  EXPECT_EQ(check("/Game/kdx/r/ui/x"), "ok");
  // Paths containing .. or a backslash fail on characters before the /Game/ prefix is checked.
  EXPECT_EQ(check("kdx/../x"), p + "kdx/../x' contains unsafe path characters");
  EXPECT_EQ(check("a\\b"), p + "a\\b' contains unsafe path characters");
  EXPECT_EQ(check("/Game"), p + "/Game' must start with /Game/");
  EXPECT_EQ(check(""), p + "' must start with /Game/");
  // A root matches only with its trailing slash, so the stage folder itself escapes. The message
  // lists every allowed root in order.
  EXPECT_EQ(check("/Game/kdx/r/s"),
            p + "/Game/kdx/r/s' escapes allowed stage root [\"kdx/r/s/\", \"kdx/r/level_s/\", \"kdx/r/ui/\"]");
}

}  // namespace
}  // namespace kdx
