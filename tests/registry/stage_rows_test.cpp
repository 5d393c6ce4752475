/*
 * Tests for merging a stage's menu card into the stock menu tables. They cover card checks that
 * fail with exact error text before any row is written, texture rows deduplicated across letter
 * case, coordinate rounding, sector arrays, and the fallback chains for loading-screen and variant
 * templates. Most cases build a card with test::merge_input and pass it through the Merge harness,
 * which holds a fresh copy of the stock tables for each case. check_stage_card and
 * choose_variant_template_row are also called directly on a card alone, which separates the checks
 * that need no table from those that depend on stock rows.
 */
#include "registry/stage_rows.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "registry/menu_values.hpp"
#include "support/merge_fixtures.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;
using namespace test;

// Pairs add_stage_rows with its own copy of the stock tables and its own record of added textures.
// Creating a new Merge per case keeps rows from one case out of the next. Reusing one Merge across
// several add calls lets a later stage see the texture rows an earlier one added.
struct Merge {
  MenuTables tables = test::stock_menu_tables();
  AddedTextureRows textures;
  RegistryResult<void> add(const StageMergeInput& stage) { return add_stage_rows(stage, tables, textures); }
  const MenuTable& operator[](std::size_t index) const { return tables[index]; }
};

// Sums the row counts of all menu tables, so a test can tell whether a failed merge wrote a row to
// any table.
std::size_t total_rows(const MenuTables& tables) {
  std::size_t rows = 0;
  for (const MenuTable& table : tables) rows += table.datatable.rows.size();
  return rows;
}

TEST(StageRows, CardsThatBreakARuleFailWithTheirText) {
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    RegistryError error;
  };
  // Each case changes one field of a card that otherwise merges, so the error must come from that
  // change. The track and level row names must match exactly, so 'SS01' against 'ss01' fails.
  // Duplicate checks fold case, so 'ST_FORWARD' collides with the variant 'st_Forward' and
  // 'DEFAULT' collides with a stock row.
  const Case cases[] = {
      {"version", [](MenuCard& c) { c.format_version = 2; },
       RegistryError::invalid_menu_card("unsupported menu_card format_version 2")},
      {"track and level row names differ in case",
       [](MenuCard& c) { c.level.row_name = "SS01", c.track.row_name = "ss01"; },
       RegistryError::invalid_menu_card("DT_Tracks row_name 'ss01' must equal DT_Levels row_name 'SS01'")},
      {"no variant", [](MenuCard& c) { c.variants.clear(); },
       RegistryError::invalid_menu_card("stage 'st' has zero variants")},
      {"no surface anywhere, though another variant names one",
       [](MenuCard& c) {
         // The copied variant gets its own name and a surface, which shows that one variant's
         // surface does not cover another. A template row of only blanks and a tab counts as
         // absent, while the next case shows that a non-blank row name is looked up untrimmed.
         c.variants.push_back(c.variants[0]);
         c.variants[0].surface_template_row = " \t";
         c.variants[1].row_name = "second";
         c.variants[1].surface = Surface::Snow;
       },
       RegistryError::invalid_menu_card("variant 'st_Forward' must specify either 'surface' or 'surface_template_row'")},
      {"a surface template with a leading blank is used untrimmed",
       [](MenuCard& c) { c.variants[0].surface_template_row = " AlsaceS2MunsterFullForward"; },
       RegistryError::template_row_not_found(" AlsaceS2MunsterFullForward", "DT_TracksVariants")},
      {"missing level template", [](MenuCard& c) { c.level.template_row = "Nowhere"; },
       RegistryError::template_row_not_found("Nowhere", "DT_Levels")},
      {"texture row of a stock name", [](MenuCard& c) { c.tracks_textures[1].row_name = "t_alsaces2munster_map"; },
       RegistryError::duplicate_row("t_alsaces2munster_map", "DT_TracksTextures")},
      {"track row of a stock name", [](MenuCard& c) { c.level.row_name = c.track.row_name = "DEFAULT"; },
       RegistryError::duplicate_row("DEFAULT", "DT_Levels")},
      {"two variants of one name",
       [](MenuCard& c) { c.variants.push_back(c.variants[0]), c.variants[1].row_name = "ST_FORWARD"; },
       RegistryError::duplicate_row("ST_FORWARD", "DT_TracksVariants")},
  };
  // Each case starts from a fresh card and a fresh Merge, so no change or added row carries into
  // the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageMergeInput stage = test::merge_input("r", "st");
    c.change(stage.menu_card);
    Merge merge;
    auto added = merge.add(stage);
    ASSERT_FALSE(added);
    // Streaming the message prints readable text when the error value differs.
    EXPECT_EQ(added.error(), c.error) << added.error().message();
  }
}

// The card fails its version check, and every table must keep its earlier row count, so all card
// checks run before the first row is added.
TEST(StageRows, CardChecksComeBeforeAnyRow) {
  StageMergeInput stage = test::merge_input("r", "st");
  stage.menu_card.format_version = 2;
  Merge merge;
  const std::size_t before = total_rows(merge.tables);
  ASSERT_FALSE(merge.add(stage));
  EXPECT_EQ(total_rows(merge.tables), before);
}

TEST(StageRows, TheCardChecksAloneNeedNoTableAndLeaveTheTableChecksToTheMerge) {
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    std::optional<RegistryError> error;
  };
  // check_stage_card needs only the stage id and the card. It catches faults in version, track and
  // level names, variant count, repeated variant names and name length. A missing template row
  // passes because only the tables can reveal it. A texture row repeated in the card passes even
  // with a 300-byte package path.
  const Case cases[] = {
      {"a card the merge takes", [](MenuCard&) {}, std::nullopt},
      {"version", [](MenuCard& c) { c.format_version = 2; },
       RegistryError::invalid_menu_card("unsupported menu_card format_version 2")},
      {"track and level row names differ", [](MenuCard& c) { c.track.row_name = "ss_st"; },
       RegistryError::invalid_menu_card("DT_Tracks row_name 'ss_st' must equal DT_Levels row_name 'SS_st'")},
      {"no variant", [](MenuCard& c) { c.variants.clear(); },
       RegistryError::invalid_menu_card("stage 'st' has zero variants")},
      {"a template row only the tables lack", [](MenuCard& c) { c.level.template_row = "Nowhere"; }, std::nullopt},
      {"a variant row repeated in other letter case",
       [](MenuCard& c) { c.variants.push_back(c.variants[0]), c.variants[1].row_name = "ST_FORWARD"; },
       RegistryError::duplicate_row("ST_FORWARD", "DT_TracksVariants")},
      {"a texture row repeated, which the merge adds once",
       [](MenuCard& c) { c.tracks_textures.push_back({"MAP_ST", "Default", std::string(300, 'p'), "T"}); },
       std::nullopt},
      {"a row the card only refers to, over the name limit",
       [](MenuCard& c) { c.track.lobby_track_image_row = std::string(300, 'r'); },
       RegistryError::invalid_menu_card("FName exceeds maximum length of 256 bytes (300 bytes)")},
      {"a loading-screen asset name over the name limit",
       [](MenuCard& c) {
         // Names the card only refers to, loading-screen names and the background package path are
         // all held to the 256-byte name limit. The error text reports the offending length, here
         // 300 bytes.
         c.loading_screen = TextureEntry{"Ls", "Default", "/Game/kdx/r/st/UI/T_Ls", std::string(300, 'a')};
       },
       RegistryError::invalid_menu_card("FName exceeds maximum length of 256 bytes (300 bytes)")},
      {"a background package path over the name limit",
       [](MenuCard& c) { c.location.background->package_path = std::string(300, 'b'); },
       RegistryError::invalid_menu_card("FName exceeds maximum length of 256 bytes (300 bytes)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageMergeInput stage = test::merge_input("r", "st");
    c.change(stage.menu_card);
    auto checked = check_stage_card(stage.stage_id, stage.menu_card);
    // Maps success to nullopt, so a single comparison covers both the passing and the failing
    // cases.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), c.error);
  }
}

// Stage s1 adds 'Logo_X', and s2's 'logo_x' matches it when case is ignored. The table therefore
// keeps only the first spelling, and the shared texture record reports a count of one for
// 'logo_x'.
TEST(StageRows, ATextureRowIsAddedOnceWhateverItsCase) {
  Merge merge;
  StageMergeInput first = test::merge_input("r", "s1"), second = test::merge_input("r", "s2");
  first.menu_card.tracks_textures.push_back({"Logo_X", "Default", "/Game/First", "First"});
  second.menu_card.tracks_textures.push_back({"logo_x", "Default", "/Game/Second", "Second"});
  ASSERT_TRUE(merge.add(first));
  ASSERT_TRUE(merge.add(second));
  const MenuTable& textures = merge[menu_table::TracksTextures];
  EXPECT_TRUE(find_row(textures, "Logo_X"));
  EXPECT_FALSE(find_row(textures, "logo_x"));
  EXPECT_EQ(merge.textures.count("logo_x"), 1u);
}

// The cases fix the scale at 360000 per degree: 48.5 × 360000 = 17460000. An exact half step
// rounds away from zero. Values beyond the int64 range saturate at its limits, +infinity gives the
// maximum and NaN gives 0.
TEST(StageRows, CoordinatesRoundHalfAwayAndSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::int64_t> cases[] = {
      {48.5, 17460000},
      {-3.25, -1170000},
      {0.0, 0},
      {1.0 / 720000, 1},    // 0.5 after scaling rounds away from zero
      {-1.0 / 720000, -1},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-1e300, std::numeric_limits<std::int64_t>::min()},
      {inf, std::numeric_limits<std::int64_t>::max()},
      {nan, 0},
  };
  for (const auto& [degrees, stored] : cases) EXPECT_EQ(coordinate_from_degrees(degrees), stored) << degrees;
}

// Returns the array held in field 18 of the named variant row. Nothing is checked before
// dereferencing, so the row must exist and its field 18 must be an array.
const PV::Array& sectors_of(const Merge& merge, std::string_view row) {
  return *find_struct_field(find_row(merge[menu_table::TracksVariants], row)->fields, 18)->as<PV::Array>();
}

TEST(StageRows, SectorsFollowTheCardsList) {
  struct Case {
    std::vector<float> sectors;
    std::string template_row;
    std::size_t elements;
  };
  const Case cases[] = {
      {{1.0f, 2.0f, 3.0f}, "AlsaceS2MunsterFullForward", 3},  // five template elements give three
      {{}, "AlsaceS2MunsterFullForward", 0},                  // an empty list empties them
      {{1.0f, 2.0f}, "Default", 0},                           // no first element: the template's empty array stays
  };
  for (const Case& c : cases) {
    Merge merge;
    StageMergeInput stage = test::merge_input("r", "st");
    stage.menu_card.variants[0].sectors_km = c.sectors;
    stage.menu_card.variants[0].template_row = c.template_row;
    ASSERT_TRUE(merge.add(stage));
    const PV::Array& sectors = sectors_of(merge, "st_Forward");
    ASSERT_EQ(sectors.elements.size(), c.elements) << c.template_row;
    // Each element keeps its sector in field 0 as the float's exact bit pattern, so 1.0f must be
    // stored without widening or rounding.
    for (std::size_t i = 0; i < c.elements; ++i)
      EXPECT_EQ(*find_struct_field(sectors.elements[i].as<PV::Struct>()->fields, 0),
                PV(PV::Float{std::bit_cast<std::uint32_t>(c.sectors[i])}));
  }
}

// The variant template here is the snow row, while the surface template 'Default' lacks both
// properties 3 to 5 and sectors. Fields 3 to 5 therefore keep the variant template's values, and
// the first sector still refers to the Sectors row 'SnowSector'.
TEST(StageRows, ASurfaceTemplateWithoutSectorsLeavesTheSectorReference) {
  Merge merge;
  StageMergeInput stage = test::merge_input("r", "st");
  stage.menu_card.variants[0].template_row = "SwedenS1VargasenFullForward";
  stage.menu_card.variants[0].surface_template_row = "Default";  // no property 3 to 5, no sectors
  ASSERT_TRUE(merge.add(stage));
  const MenuTable& variants = merge[menu_table::TracksVariants];
  const DataTableRow* row = find_row(variants, "st_Forward");
  const DataTableRow* own = find_row(variants, "SwedenS1VargasenFullForward");
  // Fields 3 to 5 of the new row must equal those of the template row it was cloned from.
  for (std::uint64_t kept : {3, 4, 5}) EXPECT_EQ(*find_struct_field(row->fields, kept), *find_struct_field(own->fields, kept));
  EXPECT_EQ(ref_text(variants, find_struct_field(sectors_of(merge, "st_Forward").elements[0].as<PV::Struct>()->fields, 1)),
            RowRef("Sectors", "SnowSector"));
}

// The template and texture that the loading-screen row gets.
TEST(StageRows, LoadingScreenFallsBackInOrder) {
  // change gets both the card and the tables, so a case can also remove a stock row.
  struct Case {
    const char* what;
    void (*change)(MenuCard&, MenuTables&);
    RowRef asset;  // empty: the template's own path stays
    std::string template_row;
  };
  // The fallback order is as follows. The card's own loading screen comes first, and a blank
  // template on it falls back to the surface's row ('Munster' here, 'WalesS4HafrenSouth' for
  // gravel). Next comes the track image texture, then the location background. With none of these,
  // the template row's own path is kept. A track image that names no texture also keeps the
  // template path instead of moving on to the background.
  const Case cases[] = {
      {"own screen with a blank template takes the surface's row",
       [](MenuCard& c, MenuTables&) { c.loading_screen = TextureEntry{"x", "  ", "/Game/Own", "Own"}; },
       {"/Game/Own", "Own"}, "Munster"},
      {"own template", [](MenuCard& c, MenuTables&) { c.loading_screen = TextureEntry{"x", "SwedenS1Vargasen", "/Game/Own", "Own"}; },
       {"/Game/Own", "Own"}, "SwedenS1Vargasen"},
      {"the track image", [](MenuCard&, MenuTables&) {}, {"/Game/kdx/r/st/UI/T_Image", "T_Image"}, "Munster"},
      {"a track image that names no texture keeps the template's path",
       [](MenuCard& c, MenuTables&) { c.track.track_image_row = "Missing"; }, {}, "Munster"},
      {"the background when there is no track image",
       [](MenuCard& c, MenuTables&) { c.track.track_image_row.reset(); }, {"/Game/kdx/r/UI/T_Bg", "T_Bg"}, "Munster"},
      {"nothing at all", [](MenuCard& c, MenuTables&) { c.track.track_image_row.reset(), c.location.background.reset(); },
       {}, "Munster"},
      {"a gravel stage", [](MenuCard& c, MenuTables&) { c.surface = Surface::Gravel; }, {"/Game/kdx/r/st/UI/T_Image", "T_Image"},
       "WalesS4HafrenSouth"},
      {"Default stands in for a missing surface row",
       [](MenuCard&, MenuTables& t) { std::erase_if(t[menu_table::LoadingScreen].datatable.rows, [&](const DataTableRow& r) {
           return name_text(t[menu_table::LoadingScreen], r.name) == "Munster"; }); },
       {"/Game/kdx/r/st/UI/T_Image", "T_Image"}, "Default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Merge merge;
    StageMergeInput stage = test::merge_input("r", "st");
    c.change(stage.menu_card, merge.tables);
    ASSERT_TRUE(merge.add(stage));
    const MenuTable& loading = merge[menu_table::LoadingScreen];
    const DataTableRow* row = find_row(loading, "SS_st");
    ASSERT_TRUE(row);
    // Field 0 of the new row must hold the row's own name, 'SS_st', not the name copied from the
    // template.
    EXPECT_EQ(name_text(loading, find_struct_field(row->fields, 0)->as<PV::Name>()->name), "SS_st");
    const PV* path = find_struct_field(row->fields, 1);
    // The template row is dereferenced without a check, so in the 'Default' case the row named
    // 'Default' must still be present.
    const PV* template_path = find_struct_field(find_row(loading, c.template_row)->fields, 1);
    if (c.asset.first.empty()) {
      EXPECT_EQ(*path, *template_path);
    } else {
      const auto* soft = path->as<PV::SoftObjectPath>();
      EXPECT_EQ(RowRef(name_text(loading, soft->package), name_text(loading, soft->asset)), c.asset);
    }
  }
}

// With both 'Munster' and 'Default' removed, the error names 'Default', the last row the chain
// tries.
TEST(StageRows, WithoutDefaultTheLoadingScreenTemplateIsNotFound) {
  Merge merge;
  MenuTable& loading = merge.tables[menu_table::LoadingScreen];
  std::erase_if(loading.datatable.rows, [&](const DataTableRow& r) {
    const std::string name = name_text(loading, r.name);
    return name == "Munster" || name == "Default";
  });
  auto added = merge.add(test::merge_input("r", "st"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), RegistryError::template_row_not_found("Default", "DT_LoadingScreen"));
}

// choose_variant_template_row works from the card alone. It tries the variant's surface template
// row first, then the variant's surface, then the card's surface ahead of the location's. With no
// surface anywhere, the location template 'Greece' leads to the same row that gravel does.
TEST(StageRows, VariantSurfaceTemplateChain) {
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    const char* row;
  };
  const Case cases[] = {
      {"own template row", [](MenuCard&) {}, "AlsaceS2MunsterFullForward"},
      {"variant surface", [](MenuCard& c) { c.variants[0].surface_template_row.clear(), c.variants[0].surface = Surface::Snow; },
       "SwedenS1VargasenFullForward"},
      {"card surface before location surface",
       [](MenuCard& c) { c.variants[0].surface_template_row.clear(), c.surface = Surface::Gravel, c.location.surface = Surface::Snow; },
       "WelesS4HafrenSouthFullForward"},
      {"location surface", [](MenuCard& c) { c.variants[0].surface_template_row.clear(), c.location.surface = Surface::Snow; },
       "SwedenS1VargasenFullForward"},
      {"words of the location template", [](MenuCard& c) { c.variants[0].surface_template_row.clear(), c.location.template_row = "Greece"; },
       "WelesS4HafrenSouthFullForward"},
  };
  for (const Case& c : cases) {
    MenuCard card = test::mergeable_menu_card("r", "st");
    c.change(card);
    auto row = choose_variant_template_row(card, card.variants[0]);
    ASSERT_TRUE(row) << c.what;
    EXPECT_EQ(*row, c.row) << c.what;
  }
}

// find_texture_entry ignores case but needs the whole name. 'alpha' finds the first of 'Alpha' and
// 'ALPHA', while a prefix or a trailing blank finds nothing. clone_struct_field_one returns field
// 1 of a struct, and nothing when the struct lacks field 1 or the value is not a struct.
TEST(StageRows, SmallHelpers) {
  const std::vector<TextureEntry> entries = {{"Alpha", "", "", ""}, {"ALPHA", "", "", "second"}, {"Beta", "", "", ""}};
  EXPECT_EQ(find_texture_entry(entries, "alpha"), &entries[0]);
  EXPECT_EQ(find_texture_entry(entries, "alph"), nullptr);
  EXPECT_EQ(find_texture_entry(entries, "BETA "), nullptr);

  const PV with_one = PV::Struct{{{0, PV::Int32{1}}, {1, PV::Int32{2}}}};
  EXPECT_EQ(clone_struct_field_one(with_one), PV(PV::Int32{2}));
  EXPECT_EQ(clone_struct_field_one(PV::Struct{{{0, PV::Int32{1}}}}), std::nullopt);
  EXPECT_EQ(clone_struct_field_one(PV::Int32{1}), std::nullopt);
}

}  // namespace
}  // namespace kdx
