/*
 * Drives rebuild_registry end to end against a synthetic stock container written to a temporary
 * Paks folder. It then reads the written .utoc back into menu tables and compares them with the
 * stock tables. The helpers below pull names, texts, floats, set references and soft object paths
 * out of merged rows. With them each test checks the rows a stage card adds, the fields copied
 * from template rows, the order of added rows, byte-for-byte determinism, and that a failure
 * leaves no output folder. A last test round-trips one table through serialize_menu_table.
 */
#include "registry/registry_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>

#include "base/path_text.hpp"
#include "registry/menu_values.hpp"
#include "registry/unversioned.hpp"
#include "support/merge_fixtures.hpp"
#include "support/stock_container.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;
using namespace test;

// Reads the whole file as bytes so the outputs of two rebuilds can be compared exactly.
Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A Paks folder holding the synthetic stock container, and an output folder beside it.
struct Game {
  test::TempDir dir;
  std::filesystem::path paks = dir / "Paks";
  std::filesystem::path out = dir / "staging";
  Game() { test::write_stock_container(paks); }

  // Every rebuild writes into the same staging folder under the base name zz_kdx_registry_P, from
  // which the .utoc, .ucas and .pak names are formed; the foreign list defaults to none.
  RegistryResult<RegistryOutput> rebuild(const std::vector<StageMergeInput>& stages,
                                         const std::vector<std::filesystem::path>& foreign = {}) const {
    return rebuild_registry(paks, stages, foreign, out, "zz_kdx_registry_P");
  }
};

// The names of the rows that follow the stock rows of each table.
std::vector<std::string> added_rows(const MenuTable& merged, const MenuTable& stock) {
  // Merging only appends rows, so the added ones start at the stock row count: with 40 stock rows
  // and 41 merged, only index 40 is named.
  std::vector<std::string> names;
  for (std::size_t i = stock.datatable.rows.size(); i < merged.datatable.rows.size(); ++i)
    names.push_back(name_text(merged, merged.datatable.rows[i].name));
  return names;
}

// Stock rows keep their place and their contents (names are only appended, so indices hold).
void expect_stock_rows_in_place(const MenuTables& merged, const MenuTables& stock) {
  // For every menu table the merged rows and names must begin with the stock ones in the same
  // order, and the export prefix and imported package ids must be unchanged.
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    SCOPED_TRACE(std::string(MENU_TABLES[i].name));
    const auto& rows = merged[i].datatable.rows;
    ASSERT_GE(rows.size(), stock[i].datatable.rows.size());
    // std::equal walks only the stock range; the size assertion above keeps it from reading past
    // the end of the merged rows.
    EXPECT_TRUE(std::equal(stock[i].datatable.rows.begin(), stock[i].datatable.rows.end(), rows.begin()));
    EXPECT_TRUE(std::equal(stock[i].package.names.begin(), stock[i].package.names.end(), merged[i].package.names.begin()));
    EXPECT_EQ(merged[i].datatable.prefix, stock[i].datatable.prefix);
    EXPECT_EQ(merged[i].imported_package_ids, stock[i].imported_package_ids);
  }
}

// A null row gives null without a lookup, so a missing row reaches the sentinel values of the
// helpers below instead of find_struct_field.
const PV* field(const DataTableRow* row, std::uint64_t index) {
  return row ? find_struct_field(row->fields, index) : nullptr;
}

// Any value that is not a text yields the marker string, so a mismatch fails the comparison with a
// readable value.
std::string text_source(const PV* value) {
  const auto* text = value ? value->as<PV::TextBase>() : nullptr;
  return text ? text->source : "<not a text>";
}

// The float is kept as raw bits and reinterpreted; -1 marks a missing or non-float value.
float float_of(const PV* value) {
  const auto* f = value ? value->as<PV::Float>() : nullptr;
  return f ? std::bit_cast<float>(f->bits) : -1.0f;
}

// Resolves each element of a set property with ref_text; a missing value or one that is not a set
// gives an empty list.
std::vector<RowRef> set_refs(const MenuTable& table, const PV* value) {
  std::vector<RowRef> refs;
  if (const auto* set = value ? value->as<PV::Set>() : nullptr)
    for (const PV& element : set->elements) refs.push_back(ref_text(table, &element));
  return refs;
}

// Reads field 0 as a soft object path and returns its package and asset names, expecting no sub
// path. A missing row or field, or a field of another kind, gives an empty RowRef.
RowRef asset_of(const MenuTable& table, const DataTableRow* row) {
  const auto* path = row ? field(row, 0) : nullptr;
  const auto* soft = path ? path->as<PV::SoftObjectPath>() : nullptr;
  if (!soft) return {};
  EXPECT_EQ(soft->sub_path, "");
  return {name_text(table, soft->package), name_text(table, soft->asset)};
}

TEST(RegistryMerge, NoStageRewritesTheStockTablesAndAnEmptyReport) {
  Game game;
  auto output = game.rebuild({});
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_EQ(output->utoc_path, game.out / "zz_kdx_registry_P.utoc");
  EXPECT_EQ(output->ucas_path, game.out / "zz_kdx_registry_P.ucas");
  EXPECT_EQ(output->pak_path, game.out / "zz_kdx_registry_P.pak");
  EXPECT_TRUE(output->foreign_report.merged_packs.empty());
  EXPECT_TRUE(output->foreign_report.warnings.empty());
  EXPECT_EQ(output->foreign_report.rows_added, 0u);
  EXPECT_EQ(file_bytes(output->pak_path), Bytes(EMPTY_PAK_STUB_347.begin(), EMPTY_PAK_STUB_347.end()));

  const MenuTables merged = test::read_container_tables(output->utoc_path);
  const MenuTables stock = test::stock_menu_tables();
  expect_stock_rows_in_place(merged, stock);
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    // Full equality on top of the prefix check proves that no row or name was added.
    EXPECT_EQ(merged[i].datatable, stock[i].datatable);
    EXPECT_EQ(merged[i].package.names, stock[i].package.names);
  }
}

// A single card, location r1 and stage a1, adds one row per table except three textures and three
// weekend presets. The rows are named from the ids: SS_a1, a1_Forward, Loc_r1,
// Map_/Image_/Lobby_a1, and Loc_r1Weekend followed by Short, Medium or Long.
TEST(RegistryMerge, OneStageAddsItsRowsWithTheCardsValues) {
  Game game;
  auto output = game.rebuild({test::merge_input("r1", "a1")});
  ASSERT_TRUE(output) << output.error().message();
  const MenuTables m = test::read_container_tables(output->utoc_path);
  const MenuTables stock = test::stock_menu_tables();
  expect_stock_rows_in_place(m, stock);

  using V = std::vector<std::string>;
  EXPECT_EQ(added_rows(m[menu_table::Levels], stock[menu_table::Levels]), V{"SS_a1"});
  EXPECT_EQ(added_rows(m[menu_table::Tracks], stock[menu_table::Tracks]), V{"SS_a1"});
  EXPECT_EQ(added_rows(m[menu_table::TracksVariants], stock[menu_table::TracksVariants]), V{"a1_Forward"});
  EXPECT_EQ(added_rows(m[menu_table::TracksLocations], stock[menu_table::TracksLocations]), V{"Loc_r1"});
  EXPECT_EQ(added_rows(m[menu_table::TracksTextures], stock[menu_table::TracksTextures]),
            (V{"Map_a1", "Image_a1", "Lobby_a1"}));
  EXPECT_EQ(added_rows(m[menu_table::TracksLocationsLogos], stock[menu_table::TracksLocationsLogos]), V{"Loc_r1"});
  EXPECT_EQ(added_rows(m[menu_table::TracksLocationsBackgrounds], stock[menu_table::TracksLocationsBackgrounds]),
            V{"Loc_r1"});
  EXPECT_EQ(added_rows(m[menu_table::RallyWeekendCalendarPreset], stock[menu_table::RallyWeekendCalendarPreset]),
            (V{"Loc_r1WeekendShort", "Loc_r1WeekendMedium", "Loc_r1WeekendLong"}));
  EXPECT_EQ(added_rows(m[menu_table::LoadingScreen], stock[menu_table::LoadingScreen]), V{"SS_a1"});

  // A stage's own assets live under /Game/kdx/<location>/<stage>/. For r1 and a1 the level is
  // /Game/kdx/r1/a1/Maps/Stage with the asset Stage.
  const std::string own = "/Game/kdx/r1/a1/";
  const MenuTable& levels = m[menu_table::Levels];
  EXPECT_EQ(asset_of(levels, find_row(levels, "SS_a1")), RowRef(own + "Maps/Stage", "Stage"));
  const MenuTable& textures = m[menu_table::TracksTextures];
  EXPECT_EQ(asset_of(textures, find_row(textures, "Image_a1")), RowRef(own + "UI/T_Image", "T_Image"));

  // The track row: the card's values over a copy of AlsaceS2Munster.
  const MenuTable& tracks = m[menu_table::Tracks];
  const DataTableRow* track = find_row(tracks, "SS_a1");
  const DataTableRow* track_template = find_row(tracks, "AlsaceS2Munster");
  ASSERT_TRUE(track && track_template);
  // Fields 0 to 7 come from the card: the stable text title and references to the new texture,
  // level, location and variant rows, with field 7 listing three race event types.
  EXPECT_EQ(*field(track, 0), make_stable_text("Stage a1"));
  EXPECT_EQ(ref_text(tracks, field(track, 1)), RowRef("TracksTextures", "Map_a1"));
  EXPECT_EQ(ref_text(tracks, field(track, 2)), RowRef("TracksTextures", "Image_a1"));
  EXPECT_EQ(ref_text(tracks, field(track, 3)), RowRef("TracksTextures", "Lobby_a1"));
  EXPECT_EQ(ref_text(tracks, field(track, 4)), RowRef("Levels", "SS_a1"));
  EXPECT_EQ(ref_text(tracks, field(track, 5)), RowRef("TracksLocations", "Loc_r1"));
  EXPECT_EQ(set_refs(tracks, field(track, 6)), std::vector<RowRef>{RowRef("TracksVariants", "a1_Forward")});
  EXPECT_EQ(set_refs(tracks, field(track, 7)),
            (std::vector<RowRef>{{"RaceEventTypes", "FreePractice"}, {"RaceEventTypes", "Rally"}, {"RaceEventTypes", "TimeAttack"}}));
  // Fields 8 to 10 stay as copied from the template row.
  for (std::uint64_t kept : {8, 9, 10}) EXPECT_EQ(*field(track, kept), *field(track_template, kept)) << kept;

  // The variant row: the card's numbers, the surface template's surface values and sector reference.
  const MenuTable& variants = m[menu_table::TracksVariants];
  const DataTableRow* variant = find_row(variants, "a1_Forward");
  const DataTableRow* variant_template = find_row(variants, "AlsaceS2MunsterFullForward");
  ASSERT_TRUE(variant && variant_template);
  EXPECT_EQ(text_source(field(variant, 0)), "Forward");
  EXPECT_EQ(text_source(field(variant, 1)), "Stage a1");
  EXPECT_EQ(ref_text(variants, field(variant, 2)), RowRef("Tracks", "SS_a1"));
  // Every index the card does not set keeps the variant template's value.
  for (std::uint64_t kept : {3, 4, 5, 14, 15, 16, 17, 19, 20, 21})
    EXPECT_EQ(*field(variant, kept), *field(variant_template, kept)) << kept;
  EXPECT_EQ(float_of(field(variant, 6)), 12.25f);
  EXPECT_EQ(*field(variant, 7), PV(PV::Double2{120.5, 480.25}));
  // Field 8 is an optional holding a float, compared through its raw bits.
  EXPECT_EQ(*field(variant, 8), PV(PV::Optional{Box<PV>(PV::Float{std::bit_cast<std::uint32_t>(130.0f)})}));
  EXPECT_EQ(float_of(field(variant, 9)), 5.5f);
  // Field 10 is a struct of two 64-bit integers taken from the card.
  EXPECT_EQ(*field(variant, 10), PV(PV::Struct{{{0, PV::Int64{17460000}}, {1, PV::Int64{-1170000}}}}));
  EXPECT_EQ(ref_text(variants, field(variant, 11)), RowRef("TracksTextures", "Image_a1"));
  EXPECT_EQ(ref_text(variants, field(variant, 12)), RowRef("TracksTextures", "Lobby_a1"));
  EXPECT_EQ(ref_text(variants, field(variant, 13)), RowRef("TracksTextures", "Map_a1"));
  // Field 18 holds one struct per sector: three sectors with lengths from the card, each pointing
  // at TarmacSector, and each with field 2 copied from the template's first sector.
  const auto& sectors = field(variant, 18)->as<PV::Array>()->elements;
  const auto& template_sector = field(variant_template, 18)->as<PV::Array>()->elements.front().as<PV::Struct>()->fields;
  ASSERT_EQ(sectors.size(), 3u);
  const float lengths[] = {3.5f, 4.25f, 4.5f};
  for (std::size_t s = 0; s < 3; ++s) {
    const StructFields& sector = sectors[s].as<PV::Struct>()->fields;
    EXPECT_EQ(float_of(find_struct_field(sector, 0)), lengths[s]);
    EXPECT_EQ(ref_text(variants, find_struct_field(sector, 1)), RowRef("Sectors", "TarmacSector"));
    EXPECT_EQ(*find_struct_field(sector, 2), *find_struct_field(template_sector, 2));
  }

  // The loading screen: the surface's stock row, the track image's texture.
  const MenuTable& loading = m[menu_table::LoadingScreen];
  const DataTableRow* screen = find_row(loading, "SS_a1");
  ASSERT_TRUE(screen);
  // Field 0 names the stage row and field 1 is the track image texture, so the loading screen
  // reuses the Image_a1 asset.
  EXPECT_EQ(name_text(loading, field(screen, 0)->as<PV::Name>()->name), "SS_a1");
  const auto* screen_path = field(screen, 1)->as<PV::SoftObjectPath>();
  EXPECT_EQ(name_text(loading, screen_path->package), own + "UI/T_Image");
  EXPECT_EQ(name_text(loading, screen_path->asset), "T_Image");

  // The location: texts of the card over a copy of Alsace, its logo and background under its key.
  const MenuTable& locations = m[menu_table::TracksLocations];
  const DataTableRow* location = find_row(locations, "Loc_r1");
  const DataTableRow* alsace = find_row(locations, "Alsace");
  ASSERT_TRUE(location && alsace);
  // The location row takes its name and history texts from the card and references its own logo
  // and background rows under the same key Loc_r1. It lists its tracks in field 6 and a variant in
  // field 7.
  EXPECT_EQ(text_source(field(location, 0)), "Rally r1");
  EXPECT_EQ(text_source(field(location, 1)), "History of r1.");
  EXPECT_EQ(ref_text(locations, field(location, 2)), RowRef("TracksLocationsLogos", "Loc_r1"));
  EXPECT_EQ(ref_text(locations, field(location, 3)), RowRef("TracksLocationsBackgrounds", "Loc_r1"));
  EXPECT_EQ(set_refs(locations, field(location, 6)), std::vector<RowRef>{RowRef("Tracks", "SS_a1")});
  EXPECT_EQ(ref_text(locations, field(location, 7)), RowRef("TracksVariants", "a1_Forward"));
  for (std::uint64_t kept : {4, 5, 8, 9}) EXPECT_EQ(*field(location, kept), *field(alsace, kept)) << kept;
  const MenuTable& logos = m[menu_table::TracksLocationsLogos];
  // Location assets sit under /Game/kdx/<location>/ without the stage folder.
  EXPECT_EQ(asset_of(logos, find_row(logos, "Loc_r1")), RowRef("/Game/kdx/r1/UI/T_Logo", "T_Logo"));
  const MenuTable& backgrounds = m[menu_table::TracksLocationsBackgrounds];
  EXPECT_EQ(asset_of(backgrounds, find_row(backgrounds, "Loc_r1")), RowRef("/Game/kdx/r1/UI/T_Bg", "T_Bg"));

  // The presets: copies of the Alsace weekends pointing at the location and its variant.
  const MenuTable& presets = m[menu_table::RallyWeekendCalendarPreset];
  // Each weekend length is paired with its day label, and the preset title becomes the location
  // name plus that label, e.g. Rally r1 (3-Day) for Long.
  for (const auto& [suffix, label] : {RowRef("Short", "1-Day"), RowRef("Medium", "2-Day"), RowRef("Long", "3-Day")}) {
    SCOPED_TRACE(suffix);
    const DataTableRow* preset = find_row(presets, "Loc_r1Weekend" + suffix);
    ASSERT_TRUE(preset);
    EXPECT_EQ(text_source(field(preset, 0)), "Rally r1 (" + label + ")");
    EXPECT_EQ(ref_text(presets, field(preset, 1)), RowRef("TracksLocations", "Loc_r1"));
    EXPECT_EQ(text_source(field(preset, 3)), "History of r1.");
    // Field 4 is copied from the stock Alsace preset of the same length.
    EXPECT_EQ(*field(preset, 4), *field(find_row(presets, "AlsaceWeekend" + suffix), 4));
    // Every event of every day in the copied schedule points at the new variant.
    for (const PV& day : field(preset, 2)->as<PV::Array>()->elements)
      for (const PV& event : find_struct_field(day.as<PV::Struct>()->fields, 1)->as<PV::Array>()->elements)
        EXPECT_EQ(ref_text(presets, find_struct_field(event.as<PV::Struct>()->fields, 1)), RowRef("TracksVariants", "a1_Forward"));
  }
}

// Six stages at three locations on three surfaces, given in a scrambled order.
std::vector<StageMergeInput> many_stages() {
  // The first letter of each stage id selects the surface change applied below: w for gravel, s
  // for snow.
  std::vector<StageMergeInput> stages = {test::merge_input("wales", "w2"), test::merge_input("alsace", "a2"),
                                         test::merge_input("sweden", "s1"), test::merge_input("alsace", "a1"),
                                         test::merge_input("wales", "w1"), test::merge_input("sweden", "s2")};
  for (StageMergeInput& stage : stages) {
    // Only the location's surface becomes gravel; the card's own surface and the variant's named
    // surface template are left as they are.
    if (stage.stage_id[0] == 'w') stage.menu_card.location.surface = Surface::Gravel;
    if (stage.stage_id[0] == 's') {
      stage.menu_card.surface = Surface::Snow;
      // Clearing the variant's surface template leaves the snow surface to choose the template,
      // unlike the gravel stages.
      stage.menu_card.variants[0].surface_template_row.clear();
    }
  }
  return stages;
}

TEST(RegistryMerge, ManyStagesAcrossLocationsAndSurfaces) {
  Game game;
  auto output = game.rebuild(many_stages());
  ASSERT_TRUE(output) << output.error().message();
  const MenuTables m = test::read_container_tables(output->utoc_path);
  const MenuTables stock = test::stock_menu_tables();
  expect_stock_rows_in_place(m, stock);

  using V = std::vector<std::string>;
  // Stage rows in merge order (location, then track row name), then location rows in key order.
  EXPECT_EQ(added_rows(m[menu_table::Tracks], stock[menu_table::Tracks]),
            (V{"SS_a1", "SS_a2", "SS_s1", "SS_s2", "SS_w1", "SS_w2"}));
  EXPECT_EQ(added_rows(m[menu_table::TracksLocations], stock[menu_table::TracksLocations]),
            (V{"Loc_alsace", "Loc_sweden", "Loc_wales"}));
  // Three locations with three weekend presets each make nine preset rows.
  EXPECT_EQ(added_rows(m[menu_table::RallyWeekendCalendarPreset], stock[menu_table::RallyWeekendCalendarPreset]).size(), 9u);

  const MenuTable& locations = m[menu_table::TracksLocations];
  // Loc_wales lists both of its tracks, in track row name order.
  EXPECT_EQ(set_refs(locations, field(find_row(locations, "Loc_wales"), 6)),
            (std::vector<RowRef>{{"Tracks", "SS_w1"}, {"Tracks", "SS_w2"}}));
  // A gravel location given by its card copies Wales and keeps Wales's weather; a snow card takes
  // Sweden for both; the presets come from the surface's region.
  EXPECT_EQ(*field(find_row(locations, "Loc_wales"), 4), *field(find_row(locations, "Wales"), 4));
  EXPECT_EQ(*field(find_row(locations, "Loc_sweden"), 9), *field(find_row(locations, "Sweden"), 9));
  const MenuTable& presets = m[menu_table::RallyWeekendCalendarPreset];
  const DataTableRow* snow_preset = find_row(presets, "Loc_swedenWeekendLong");
  const auto& snow_day = field(snow_preset, 2)->as<PV::Array>()->elements.front().as<PV::Struct>()->fields;
  const auto& sweden_day = field(find_row(presets, "SwedenWeekendLong"), 2)->as<PV::Array>()->elements.front().as<PV::Struct>()->fields;
  EXPECT_EQ(*find_struct_field(snow_day, 0), *find_struct_field(sweden_day, 0));

  // The snow variants take the snow template's sector reference; the loading screens their surface's row.
  const MenuTable& variants = m[menu_table::TracksVariants];
  // s1 had its surface template cleared, so its sectors take SnowSector from the snow template.
  const auto& snow_sectors = field(find_row(variants, "s1_Forward"), 18)->as<PV::Array>()->elements;
  EXPECT_EQ(ref_text(variants, find_struct_field(snow_sectors.front().as<PV::Struct>()->fields, 1)),
            RowRef("Sectors", "SnowSector"));
  EXPECT_EQ(*field(find_row(variants, "w1_Forward"), 4), *field(find_row(variants, "AlsaceS2MunsterFullForward"), 4))
      << "a surface template named by the variant wins over the location's surface";
}

// Reversing the stage list must produce the same .utoc and .ucas bytes, so the merge cannot depend
// on input order.
TEST(RegistryMerge, TheSameInputInAnyOrderGivesTheSameBytes) {
  Game game;
  std::vector<StageMergeInput> stages = many_stages();
  auto first = game.rebuild(stages);
  ASSERT_TRUE(first) << first.error().message();
  const Bytes utoc = file_bytes(first->utoc_path), ucas = file_bytes(first->ucas_path);

  std::reverse(stages.begin(), stages.end());
  auto second = game.rebuild(stages);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(file_bytes(second->utoc_path), utoc);
  EXPECT_EQ(file_bytes(second->ucas_path), ucas);
}

// Within one location stages are ordered by track row name, not stage id. Here z_stage has SS01
// and so comes before a_stage with SS02.
TEST(RegistryMerge, StagesOfOneLocationArePlacedByTrackRowName) {
  Game game;
  std::vector<StageMergeInput> stages = {test::merge_input("r", "z_stage"), test::merge_input("r", "a_stage")};
  stages[0].menu_card.track.row_name = stages[0].menu_card.level.row_name = "SS01";
  stages[1].menu_card.track.row_name = stages[1].menu_card.level.row_name = "SS02";
  auto output = game.rebuild(stages);
  ASSERT_TRUE(output) << output.error().message();
  const MenuTables m = test::read_container_tables(output->utoc_path);
  const MenuTables stock = test::stock_menu_tables();
  EXPECT_EQ(added_rows(m[menu_table::TracksVariants], stock[menu_table::TracksVariants]),
            (std::vector<std::string>{"z_stage_Forward", "a_stage_Forward"}));
}

// Each case breaks one of two valid cards. The rebuild must then return that exact error and leave
// the staging folder absent.
TEST(RegistryMerge, AFailingCardFailsTheRebuildAndWritesNothing) {
  struct Case {
    const char* what;
    void (*change)(std::vector<StageMergeInput>&);
    RegistryError error;
  };
  // In the duplicate case s2 gets the key LOC_R against s1's Loc_r, and keys that differ only in
  // case collide.
  const Case cases[] = {
      {"unsupported card version", [](auto& s) { s[1].menu_card.format_version = 2; },
       RegistryError::invalid_menu_card("unsupported menu_card format_version 2")},
      {"location keys differing in case, after all stage rows (the logo row comes first)",
       [](auto& s) { s[1].menu_card.location.row_name = "LOC_R"; },
       RegistryError::duplicate_row("Loc_r", "DT_TracksLocationsLogos")},
      {"a missing template row", [](auto& s) { s[0].menu_card.track.template_row = "NoSuchTrack"; },
       RegistryError::template_row_not_found("NoSuchTrack", "DT_Tracks")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    std::vector<StageMergeInput> stages = {test::merge_input("r", "s1"), test::merge_input("r", "s2")};
    c.change(stages);
    auto output = game.rebuild(stages);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), c.error);
    // No output folder may exist after any card fails.
    EXPECT_FALSE(std::filesystem::exists(game.out));
  }
}

// A Paks folder lacking the stock container must fail before any card is read, with a message
// naming the folder.
TEST(RegistryMerge, APaksFolderWithoutTheStockContainerFailsFirst) {
  test::TempDir dir;
  std::vector<StageMergeInput> stages = {test::merge_input("r", "s1")};
  stages[0].menu_card.format_version = 7;  // never looked at
  // The empty temporary folder itself is passed as the Paks folder.
  auto output = rebuild_registry(dir.path(), stages, {}, dir / "staging", "zz");
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), RegistryError::unsupported("could not find stock pakchunk containing all 9 menu DataTables in " +
                                                       dir.path().string()));
  EXPECT_FALSE(std::filesystem::exists(dir / "staging"));
}

// The game's own container failing is named, so the player knows which file to have Steam repair.
TEST(RegistryMerge, AStockContainerThatCannotBeReadIsNamed) {
  // Damages the .ucas after it is written. Removing it must report no_such_file_or_directory,
  // cutting it to 16 bytes must report io_error, and each error carries the .ucas path.
  struct Case {
    const char* what;
    void (*damage)(const std::filesystem::path& ucas);
    std::errc reason;
  };
  const Case cases[] = {
      {"a missing .ucas", [](const auto& ucas) { std::filesystem::remove(ucas); }, std::errc::no_such_file_or_directory},
      {"a truncated .ucas", [](const auto& ucas) { std::filesystem::resize_file(ucas, 16); }, std::errc::io_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    // Written again to obtain the .utoc path; the .ucas lies beside it with the same stem.
    const auto utoc = test::write_stock_container(game.paks);
    auto ucas = utoc;
    ucas.replace_extension(".ucas");
    c.damage(ucas);
    auto output = game.rebuild({test::merge_input("r", "s1")});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), RegistryError::io_at(ucas, std::make_error_code(c.reason)));
    // The message has the form I/O error: '<path>': <OS text>, using the display form of the path.
    EXPECT_EQ(output.error().message(), "I/O error: '" + path_display_text(ucas) + "': " +
                                            os_error_text(std::make_error_code(c.reason)));
  }
}

// Serializing a table must keep the Levels package path and id and pass the imported ids through.
// Its bytes must parse back to the same names and row data.
TEST(RegistryMerge, SerializedTableIsThePackageWithItsRowsEncoded) {
  MenuTable table = test::stock_menu_table(menu_table::Levels);
  const std::vector<std::uint64_t> imports = {7, 9};
  table.imported_package_ids = imports;
  // The Default row is cloned and added under a new name so the written rows differ from stock.
  ASSERT_TRUE(table.add_row("Extra", *table.clone_template_row("Default")));
  auto package = serialize_menu_table(table);
  ASSERT_TRUE(package) << package.error().message();
  EXPECT_EQ(package->package_path, MENU_TABLES[menu_table::Levels].asset_path);
  EXPECT_EQ(package->package_id, MENU_TABLES[menu_table::Levels].package_id);
  EXPECT_EQ(package->imported_package_ids, imports);
  auto parsed = ZenPackage::parse(package->package_bytes);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->names, table.package.names);
  EXPECT_EQ(*read_datatable_export(parsed->export_data, MENU_TABLES[menu_table::Levels].schema), table.datatable);

  // A row name of 300 characters makes serialization fail as an invalid menu card instead of
  // producing a package.
  table.add_row(std::string(300, 'x'), {});
  auto too_long = serialize_menu_table(table);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, RegistryError::Kind::InvalidMenuCard);
}

}  // namespace
}  // namespace kdx
