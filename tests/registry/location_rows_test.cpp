/*
 * Tests the location step of the stage merge. The step picks the newest stage overall, the newest
 * with a logo and the newest with a background, then adds the location, logo and calendar preset
 * rows, copying template, weather and region data, and rejects names that stock rows already hold.
 * Each test builds stage inputs from fixtures and runs every stage step and then the location step
 * through the Location helper. It then reads the resulting rows back from the shared menu tables
 * by table index, row name and struct field index.
 */
#include "registry/location_rows.hpp"

#include <gtest/gtest.h>

#include "base/try.hpp"

#include "registry/stage_rows.hpp"
#include "support/merge_fixtures.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;
using namespace test;

// Builds a BuildNumber with the sequence number first and then the date and time; NewestStage
// shows that the number outranks the date.
BuildNumber build(std::uint64_t number, std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                  std::uint8_t minute) {
  return BuildNumber{number, year, month, day, hour, minute};
}

// Collects the stages' addresses in order; they stay valid only while the vector is not resized,
// so tests call this again after each push_back.
std::vector<const StageMergeInput*> pointers(const std::vector<StageMergeInput>& stages) {
  std::vector<const StageMergeInput*> list;
  for (const StageMergeInput& stage : stages) list.push_back(&stage);
  return list;
}

// The newest stage is chosen by build number, then by stage id, and on a full tie the later entry
// in the list wins.
TEST(LocationRows, NewestStage) {
  std::vector<StageMergeInput> stages = {test::merge_input("r", "a", build(3, 2025, 1, 1, 12, 0)),
                                         test::merge_input("r", "b", build(2, 2026, 12, 31, 23, 59))};
  // Stage a has build 3 from 2025 and stage b has build 2 from 2026; 3 beats 2 despite the older
  // date.
  EXPECT_EQ(pick_newest_stage(pointers(stages)), &stages[0]) << "the sequence number decides before the date";
  // With equal builds the ids decide, and "b" is greater than "a".
  stages[1].build_number = stages[0].build_number;
  EXPECT_EQ(pick_newest_stage(pointers(stages)), &stages[1]) << "equal builds: the greater stage id";
  stages[1].stage_id = "a";
  EXPECT_EQ(pick_newest_stage(pointers(stages)), &stages[1]) << "equal on both keys: the later one";

  // Logo and background: the newest among those that have one, even the oldest stage.
  stages.push_back(test::merge_input("r", "c", build(9, 2030, 1, 1, 0, 0)));
  // After these resets only stages[1] keeps a background, so it wins even though stage c has build
  // 9.
  stages[0].menu_card.location.background.reset();
  stages[2].menu_card.location.background.reset();
  for (StageMergeInput& stage : stages) stage.menu_card.location.logo.reset();
  // No stage keeps a logo, so the pick is null rather than a fallback stage.
  EXPECT_EQ(pick_newest_stage_with_logo(pointers(stages)), nullptr);
  EXPECT_EQ(pick_newest_stage_with_background(pointers(stages)), &stages[1]);
}

// Harness holding a fresh copy of the stock menu tables and the stage inputs of one location;
// merge changes the tables in place.
struct Location {
  MenuTables tables = test::stock_menu_tables();
  std::vector<StageMergeInput> stages;

  // Runs the stage steps and then the location step of the one location of the stages.
  RegistryResult<void> merge() {
    // One texture-row record is shared by the stage steps of every stage in the merge.
    AddedTextureRows textures;
    // KDX_TRY returns the first failing stage's error, and the location step does not run.
    for (const StageMergeInput& stage : stages) KDX_TRY(add_stage_rows(stage, tables, textures));
    // The location row name comes from the first stage, so stages must not be empty.
    return add_location_rows(stages[0].menu_card.location.row_name, pointers(stages), tables);
  }
  const DataTableRow* row(std::size_t table, std::string_view name) const { return find_row(tables[table], name); }
  // Returns null when the row is absent or lacks a field with that index.
  const PV* field(std::size_t table, std::string_view name, std::uint64_t index) const {
    const DataTableRow* r = row(table, name);
    return r ? find_struct_field(r->fields, index) : nullptr;
  }
};

// The logo comes from the only stage that has one, even when it is the oldest, while the display
// name comes from the newest stage.
TEST(LocationRows, TheLogoOfTheOnlyStageThatHasOneIsNamedAfterTheLocation) {
  Location loc;
  // id[1] - '0' turns "s1" to "s3" into build numbers 1 to 3, so s3 is the newest.
  for (const char* id : {"s1", "s2", "s3"}) loc.stages.push_back(test::merge_input("r", id, build(id[1] - '0', 2025, 1, 1, 0, 0)));
  loc.stages[1].menu_card.location.logo.reset();
  loc.stages[2].menu_card.location.logo.reset();
  loc.stages[0].menu_card.location.logo->package_path = "/Game/Oldest";
  loc.stages[2].menu_card.location.name = "Newest name";
  ASSERT_TRUE(loc.merge());
  const MenuTable& logos = loc.tables[menu_table::TracksLocationsLogos];
  // Field 0 of the logo row is a soft object path, and its package name must be the oldest stage's
  // path.
  const auto* logo = loc.field(menu_table::TracksLocationsLogos, "Loc_r", 0)->as<PV::SoftObjectPath>();
  EXPECT_EQ(name_text(logos, logo->package), "/Game/Oldest");
  // The logo row is keyed by the location's Loc_ name, and no row named Logo_r is made.
  EXPECT_FALSE(find_row(logos, "Logo_r"));
  // Field 0 of the location row is its display text, taken from s3.
  EXPECT_EQ(loc.field(menu_table::TracksLocations, "Loc_r", 0)->as<PV::TextBase>()->source, "Newest name");
}

// Which rows the location copies: its row, property 9 and the calendar region.
TEST(LocationRows, TemplateWeatherAndRegionFollowTheSurface) {
  // Each case changes the card and then names the row whose field 4 is copied, the row whose field
  // 9 is copied and the region whose medium weekend days are copied.
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    const char* copied;   // the location row copied
    const char* weather;  // the location whose property 9 the row has
    const char* region;   // the presets copied
  };
  // An explicit surface takes field 9 from Sweden for snow or from Wales for gravel. The region
  // stays with the template only where that template is a stock location of the same surface, as
  // GREECE is for gravel and Greece_North is not.
  const Case cases[] = {
      {"no surface, blank template, a surface template without surface words",
       [](MenuCard& c) { c.variants[0].surface_template_row = "Default"; }, "Alsace", "Alsace", "Alsace"},
      {"snow card on the Alsace row", [](MenuCard& c) { c.surface = Surface::Snow, c.location.template_row = "Alsace"; },
       "Alsace", "Sweden", "Sweden"},
      {"gravel card on GREECE", [](MenuCard& c) { c.surface = Surface::Gravel, c.location.template_row = "GREECE"; },
       "Greece", "Wales", "Greece"},
      {"gravel by words of GREECE", [](MenuCard& c) { c.location.template_row = "GREECE", c.variants[0].surface_template_row.clear(); },
       "Greece", "Greece", "Greece"},
      {"gravel on a longer greece name", [](MenuCard& c) { c.surface = Surface::Gravel, c.location.template_row = "Greece_North"; },
       "Greece_North", "Wales", "Wales"},
      {"location surface naming its own row", [](MenuCard& c) { c.location.surface = Surface::Gravel, c.location.template_row = "wales"; },
       "Wales", "Wales", "Wales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Location loc;
    MenuTable& locations = loc.tables[menu_table::TracksLocations];
    // A Greece copy whose name holds the word but is longer than six bytes, and its own weather.
    StructFields north = *locations.clone_template_row("Greece");
    set_struct_field(north, 4, PV::Int32{42});
    ASSERT_TRUE(locations.add_row("Greece_North", north));
    // A single stage with the fixture's default build.
    loc.stages = {test::merge_input("r", "st")};
    c.change(loc.stages[0].menu_card);
    auto merged = loc.merge();
    ASSERT_TRUE(merged) << merged.error().message();

    // Field 4 of the merged row must equal field 4 of the expected template row.
    EXPECT_EQ(*loc.field(menu_table::TracksLocations, "Loc_r", 4), *loc.field(menu_table::TracksLocations, c.copied, 4));
    EXPECT_EQ(*loc.field(menu_table::TracksLocations, "Loc_r", 9), *loc.field(menu_table::TracksLocations, c.weather, 9));
    // Field 2 of a preset row is its array of days; the test compares the day count and field 0 of
    // the first day.
    const auto& days = loc.field(menu_table::RallyWeekendCalendarPreset, "Loc_rWeekendMedium", 2)->as<PV::Array>()->elements;
    const auto& region_days =
        loc.field(menu_table::RallyWeekendCalendarPreset, std::string(c.region) + "WeekendMedium", 2)->as<PV::Array>()->elements;
    ASSERT_EQ(days.size(), region_days.size());
    EXPECT_EQ(*find_struct_field(days[0].as<PV::Struct>()->fields, 0), *find_struct_field(region_days[0].as<PV::Struct>()->fields, 0));
  }
}

// Preset events take the variants of all stages in stage order and wrap around when a weekend has
// more events than there are variants.
TEST(LocationRows, PresetEventsCycleThroughTheVariantsOfEveryStage) {
  Location loc;
  loc.stages = {test::merge_input("r", "s1"), test::merge_input("r", "s2")};
  // s1 gets two variants and s2 gets three, five in total; each first variant keeps its fixture
  // name ending in _Forward.
  loc.stages[0].menu_card.variants.push_back(loc.stages[0].menu_card.variants[0]);
  loc.stages[0].menu_card.variants[1].row_name = "s1_Reverse";
  loc.stages[1].menu_card.variants.push_back(loc.stages[1].menu_card.variants[0]);
  loc.stages[1].menu_card.variants.push_back(loc.stages[1].menu_card.variants[0]);
  loc.stages[1].menu_card.variants[1].row_name = "s2_Reverse";
  loc.stages[1].menu_card.variants[2].row_name = "s2_Short";
  for (StageMergeInput& stage : loc.stages) stage.menu_card.location.name = "Col de Turini";
  ASSERT_TRUE(loc.merge());

  const std::vector<std::string> variants = {"s1_Forward", "s1_Reverse", "s2_Forward", "s2_Reverse", "s2_Short"};
  const MenuTable& presets = loc.tables[menu_table::RallyWeekendCalendarPreset];
  // The stock weekends hold 3, 5 and 7 events; each preset starts again with the first variant.
  const std::pair<const char*, std::vector<std::size_t>> expected[] = {
      {"Short", {0, 1, 2}}, {"Medium", {0, 1, 2, 3, 4}}, {"Long", {0, 1, 2, 3, 4, 0, 1}}};
  for (const auto& [suffix, picks] : expected) {
    SCOPED_TRACE(suffix);
    std::vector<RowRef> events;
    // Walks each day's field 1, its events, and each event's field 1, a row reference, into
    // (table, row) pairs.
    for (const PV& day : loc.field(menu_table::RallyWeekendCalendarPreset, std::string("Loc_rWeekend") + suffix, 2)->as<PV::Array>()->elements)
      for (const PV& event : find_struct_field(day.as<PV::Struct>()->fields, 1)->as<PV::Array>()->elements)
        events.push_back(ref_text(presets, find_struct_field(event.as<PV::Struct>()->fields, 1)));
    std::vector<RowRef> wanted;
    for (std::size_t pick : picks) wanted.push_back({"TracksVariants", variants[pick]});
    EXPECT_EQ(events, wanted);
  }
  // Field 0 of the preset appends the day count to the shared location name, and Medium gives
  // "(2-Day)".
  EXPECT_EQ(loc.field(menu_table::RallyWeekendCalendarPreset, "Loc_rWeekendMedium", 0)->as<PV::TextBase>()->source,
            "Col de Turini (2-Day)");
  const MenuTable& locations = loc.tables[menu_table::TracksLocations];
  // Field 7 of the location row refers to the first variant of the first stage.
  EXPECT_EQ(ref_text(locations, loc.field(menu_table::TracksLocations, "Loc_r", 7)), RowRef("TracksVariants", "s1_Forward"));
}

// Days and events that are not structs are copied unchanged and take no turn in the variant cycle.
TEST(LocationRows, EventsThatAreNotStructsAreLeftAndNotCounted) {
  Location loc;
  MenuTable& presets = loc.tables[menu_table::RallyWeekendCalendarPreset];
  // Edits a copy of the stock short weekend and then writes it back by name below.
  StructFields short_weekend = *presets.clone_template_row("AlsaceWeekendShort");
  auto& days = find_struct_field(short_weekend, 2)->as<PV::Array>()->elements;
  // Inserted at the front, so the stock day moves to index 1.
  days.insert(days.begin(), PV::Int32{5});  // a day that is not a Struct
  days.push_back(PV::Struct{{{0, PV::Int32{1}}}});  // a day without events
  auto& events = find_struct_field(days[1].as<PV::Struct>()->fields, 1)->as<PV::Array>()->elements;
  // Placed at position 1, between the first and second stock events.
  events.insert(events.begin() + 1, PV::Int32{9});  // an event that is not a Struct
  for (DataTableRow& row : presets.datatable.rows)
    if (name_text(presets, row.name) == "AlsaceWeekendShort") row.fields = short_weekend;
  loc.stages = {test::merge_input("r", "s1"), test::merge_input("r", "s2")};
  ASSERT_TRUE(loc.merge());

  const auto& merged_days = loc.field(menu_table::RallyWeekendCalendarPreset, "Loc_rWeekendShort", 2)->as<PV::Array>()->elements;
  // One stock day plus the two added days; that day's three stock events plus the inserted one
  // make four events.
  ASSERT_EQ(merged_days.size(), 3u);
  EXPECT_EQ(merged_days[0], PV(PV::Int32{5}));
  EXPECT_EQ(merged_days[2], PV(PV::Struct{{{0, PV::Int32{1}}}}));
  const auto& merged_events = find_struct_field(merged_days[1].as<PV::Struct>()->fields, 1)->as<PV::Array>()->elements;
  ASSERT_EQ(merged_events.size(), 4u);
  EXPECT_EQ(merged_events[1], PV(PV::Int32{9}));
  std::vector<std::string> rows;
  // With two variants the three struct events take s1, s2 and then wrap to s1, and the Int32 at
  // index 1 is skipped.
  for (std::size_t e : {0, 2, 3}) rows.push_back(ref_text(presets, find_struct_field(merged_events[e].as<PV::Struct>()->fields, 1)).second);
  EXPECT_EQ(rows, (std::vector<std::string>{"s1_Forward", "s2_Forward", "s1_Forward"}));
}

// A location name that a stock row already holds, even in other A-Z case, fails with a duplicate
// error naming the table where it clashes.
TEST(LocationRows, AStockLocationNameIsADuplicate) {
  struct Case {
    const char* key;
    RegistryError error;
  };
  // While a logo is present the clash is reported in the logos table, and "alsace" clashes despite
  // its lower case.
  const Case cases[] = {
      {"alsace", RegistryError::duplicate_row("alsace", "DT_TracksLocationsLogos")},
      {"Wales", RegistryError::duplicate_row("Wales", "DT_TracksLocationsLogos")},
  };
  for (const Case& c : cases) {
    Location loc;
    loc.stages = {test::merge_input("r", "st")};
    loc.stages[0].menu_card.location.row_name = c.key;
    auto merged = loc.merge();
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error(), c.error);
  }
  // Without a logo or background the clash is reported in the locations table instead.
  Location loc;
  loc.stages = {test::merge_input("r", "st")};
  loc.stages[0].menu_card.location.logo.reset();
  loc.stages[0].menu_card.location.background.reset();
  loc.stages[0].menu_card.location.row_name = "Sweden";
  auto merged = loc.merge();
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error(), RegistryError::duplicate_row("Sweden", "DT_TracksLocations"));
}

// The card's own template row wins as written, spaces included. A row of only U+3000 counts as
// blank, so the surface's stock row is used, Sweden for snow and Wales for gravel.
TEST(LocationRows, LocationTemplateRow) {
  MenuCard card = test::mergeable_menu_card("r", "st");
  EXPECT_EQ(choose_location_template_row(card, Surface::Snow), "Sweden");
  card.location.template_row = " Custom ";
  EXPECT_EQ(choose_location_template_row(card, Surface::Snow), " Custom ");
  card.location.template_row = "\u3000";
  EXPECT_EQ(choose_location_template_row(card, Surface::Gravel), "Wales");
}

}  // namespace
}  // namespace kdx
