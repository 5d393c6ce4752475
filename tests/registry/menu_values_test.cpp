/*
 * Tests the menu value helpers: stable text values keyed by an upper-case MD5 of their source,
 * surface classification from names and from a stage's card, row references that intern names into
 * the table's package, and texture rows added from a template row. Each test works on a stock
 * table or fixture card and checks both the values and the name table it leaves.
 */
#include "registry/menu_values.hpp"

#include <gtest/gtest.h>

#include "support/merge_fixtures.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;
using namespace test;

TEST(MenuValues, StableTextKeysAreTheUpperCaseMd5OfTheText) {
  // The key is the hex digest in upper case, and even empty text gets one.
  EXPECT_EQ(make_stable_text(""), PV(PV::TextBase{0, std::string(), "1D56666AE74206604B5C37717F328988", ""}));
  EXPECT_EQ(make_stable_text("Česká"), PV(PV::TextBase{0, std::string(), "3BDB918AC1E60FAE90177FA099F114A1", "Česká"}));
  const PV forward = make_stable_text("Forward");
  const auto* text = forward.as<PV::TextBase>();
  // The namespace is a present optional holding an empty string, not an absent one.
  ASSERT_TRUE(text && text->text_namespace);  // present and empty, not absent
  EXPECT_EQ(*text->text_namespace, "");
  // Equal text gives equal values, since the key depends only on the text.
  EXPECT_EQ(make_stable_text("Forward"), make_stable_text("Forward"));
}

TEST(MenuValues, SurfaceFromAName) {
  // Gravel words are tried before snow and tarmac words, as "Snowdonia Wales" shows; empty names,
  // names with no known word and non-ASCII names give no surface.
  const std::pair<const char*, std::optional<Surface>> cases[] = {
      {"RallyMonteCarlo_Night", Surface::Tarmac},
      {"Snowdonia Wales", Surface::Gravel},  // gravel words are tried first
      {"WelesS4HafrenSouthFullForward", Surface::Gravel},
      {"GREECE", Surface::Gravel},
      {"livigno", Surface::Snow},
      {"SwedenS1", Surface::Snow},
      {"Saverne", Surface::Tarmac},
      {"", std::nullopt},
      {"Ålesund", std::nullopt},
      {"ÄÖÜ", std::nullopt},
      {"Default", std::nullopt},
  };
  for (const auto& [name, surface] : cases) EXPECT_EQ(classify_surface(name), surface) << name;
}

TEST(MenuValues, SurfaceOfAStage) {
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    Surface surface;
  };
  // The cases show the precedence: the card's surface, then the location's, then the first
  // variant's surface, then its surface template, then the location template, with Tarmac when
  // none gives one.
  const Case cases[] = {
      {"nothing gives one", [](MenuCard& c) { c.variants[0].surface_template_row = "Default"; }, Surface::Tarmac},
      {"the first variant's surface template", [](MenuCard& c) { c.variants[0].surface_template_row = "WelesS4HafrenSouthFullForward"; },
       Surface::Gravel},
      {"the first variant's surface before its template",
       [](MenuCard& c) { c.variants[0].surface = Surface::Snow, c.variants[0].surface_template_row = "Wales"; }, Surface::Snow},
      {"the card before the location", [](MenuCard& c) { c.surface = Surface::Gravel, c.location.surface = Surface::Snow; },
       Surface::Gravel},
      {"the location before the variant", [](MenuCard& c) { c.location.surface = Surface::Snow; }, Surface::Snow},
      {"the location template last",
       [](MenuCard& c) { c.variants[0].surface_template_row.clear(), c.location.template_row = "Sweden"; }, Surface::Snow},
      {"no variant", [](MenuCard& c) { c.variants.clear(), c.location.template_row = "Wales"; }, Surface::Gravel},
  };
  for (const Case& c : cases) {
    // A fresh fixture card for each case, so changes do not carry over.
    MenuCard card = test::mergeable_menu_card("r", "st");
    c.change(card);
    EXPECT_EQ(resolve_stage_surface(card), c.surface) << c.what;
  }
}

TEST(MenuValues, RowReferencesInternTheSubTableFirst) {
  MenuTable table = test::stock_menu_table(menu_table::Tracks);
  const std::size_t names = table.package.names.size();
  // The table name is interned before the row name, and each is appended to the end of the package
  // names.
  const PV ref = make_row_ref(table, "NewTable", "NewRow");
  ASSERT_EQ(table.package.names.size(), names + 2);
  EXPECT_EQ(table.package.names[names], "NewTable");
  EXPECT_EQ(table.package.names[names + 1], "NewRow");
  EXPECT_EQ(ref, PV(PV::Struct{{{0, PV::Name{{static_cast<std::uint32_t>(names), 0}}},
                                {1, PV::Name{{static_cast<std::uint32_t>(names + 1), 0}}}}}));
  // The lookup ignores A-Z case, so nothing new is interned and ref_text returns the stored
  // spellings.
  const PV again = make_row_ref(table, "newtable", "LEVELS");  // names already present, A-Z case aside
  EXPECT_EQ(table.package.names.size(), names + 2);
  EXPECT_EQ(ref_text(table, &again), std::make_pair(std::string("NewTable"), std::string("Levels")));
}

TEST(MenuValues, TextureRows) {
  MenuTable table = test::stock_menu_table(menu_table::TracksTextures);
  const std::size_t rows = table.datatable.rows.size(), names = table.package.names.size();
  // The arguments are row name, template row, package path and asset name; the path keeps its
  // spaces.
  ASSERT_TRUE(add_texture_row(table, {"T_New", "Default", " /Game/Path ", "Asset"}));
  ASSERT_EQ(table.datatable.rows.size(), rows + 1);
  EXPECT_EQ(table.package.names[names], " /Game/Path ");  // package path, asset name, then the row name
  EXPECT_EQ(table.package.names[names + 1], "Asset");
  EXPECT_EQ(table.package.names[names + 2], "T_New");
  PV::SoftObjectPath path{{static_cast<std::uint32_t>(names), 0}, {static_cast<std::uint32_t>(names + 1), 0}, ""};
  // The new row holds only field 0, a soft object path to the interned package and asset with an
  // empty sub path.
  EXPECT_EQ(table.datatable.rows.back().fields, (StructFields{{0, path}}));

  // "DEFAULT" clashes with the stock "Default" despite the case.
  auto duplicate = add_texture_row(table, {"DEFAULT", "Default", "/Game/Kept", "KeptAsset"});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), RegistryError::duplicate_row("DEFAULT", "DT_TracksTextures"));
  // The failed add had already interned its package path and asset name, though not its row name.
  EXPECT_EQ(table.package.names.back(), "KeptAsset") << "the interned names stay";
  // A template row that is not in the table fails with template_row_not_found.
  auto missing = add_texture_row(table, {"T_Other", "NoTemplate", "/Game/X", "X"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), RegistryError::template_row_not_found("NoTemplate", "DT_TracksTextures"));
}

}  // namespace
}  // namespace kdx
