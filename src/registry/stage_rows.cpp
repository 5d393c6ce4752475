/*
 * Checks one stage's menu card and builds the menu-table rows it contributes. card_rows lists the
 * rows of a card in a fixed order, and card_names lists every name the merge writes for it;
 * check_stage_card uses both to refuse a card before any table is touched, and find_row_clash
 * compares the same row list against other stages' cards. add_stage_rows then adds the level,
 * texture, track, variant and loading-screen rows, each cloned from a template row and filled in
 * field by field. A texture row is added only when its A-Z folded name is new to the
 * AddedTextureRows set shared by every stage of the merge.
 */
#include "registry/stage_rows.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/location_rows.hpp"
#include "registry/menu_values.hpp"
#include "registry/zen_package.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

// Float properties hold the IEEE bit pattern, so 1.0f is stored as 0x3F800000.
PV float_value(float value) { return PV::Float{std::bit_cast<std::uint32_t>(value)}; }

// A row the merge adds for a stage: its table's position in MENU_TABLES and its name.
struct CardRow {
  std::size_t table;
  std::string name;
};

// The rows the merge adds for one card, in the order it adds them: the stage's own, then those of
// its location.
std::vector<CardRow> card_rows(const MenuCard& card) {
  // This order decides which clash find_row_clash reports: it returns the lowest index, so a clash
  // on the Levels row outranks one on the Tracks row.
  std::vector<CardRow> rows{{menu_table::Levels, card.level.row_name}};
  for (const TextureEntry& texture : card.tracks_textures)
    rows.push_back({menu_table::TracksTextures, texture.row_name});
  rows.push_back({menu_table::Tracks, card.track.row_name});
  for (const VariantCard& variant : card.variants) rows.push_back({menu_table::TracksVariants, variant.row_name});
  // The LoadingScreen row is keyed by the track's row name, the same key add_loading_screen_row
  // uses.
  rows.push_back({menu_table::LoadingScreen, card.track.row_name});
  const std::string& key = card.location.row_name;
  // Logo and background rows are listed only when the card carries those textures.
  if (card.location.logo) rows.push_back({menu_table::TracksLocationsLogos, key});
  if (card.location.background) rows.push_back({menu_table::TracksLocationsBackgrounds, key});
  rows.push_back({menu_table::TracksLocations, key});
  // One calendar preset row is listed per name calendar_preset_rows returns for the location key.
  for (std::string& preset : calendar_preset_rows(key))
    rows.push_back({menu_table::RallyWeekendCalendarPreset, std::move(preset)});
  return rows;
}

// The texture entries whose rows the merge adds for the card: the first of each name, A-Z folded.
std::vector<const TextureEntry*> added_texture_entries(const MenuCard& card) {
  std::vector<const TextureEntry*> added;
  AddedTextureRows names;
  for (const TextureEntry& texture : card.tracks_textures)
    if (names.insert(ascii_lowercase(texture.row_name)).second) added.push_back(&texture);
  return added;
}

// Every name the merge writes into a table's NameMap for the card: the names of its rows, then the
// package path and asset name of every texture and level it points to, then the rows it refers to.
std::vector<std::string_view> card_names(const MenuCard& card, const std::vector<CardRow>& rows) {
  std::vector<std::string_view> names;
  for (const CardRow& row : rows) names.push_back(row.name);
  auto add_asset = [&](std::string_view package_path, std::string_view asset_name) {
    names.push_back(package_path);
    names.push_back(asset_name);
  };
  add_asset(card.level.package_path, card.level.asset_name);
  // Only the first entry of each folded texture name adds its paths, as only that entry gets a
  // row.
  for (const TextureEntry* texture : added_texture_entries(card)) add_asset(texture->package_path, texture->asset_name);
  // The loop runs over pointers to the optional textures; an absent texture contributes no names.
  for (const auto* texture : {&card.location.logo, &card.location.background, &card.loading_screen})
    if (*texture) add_asset((*texture)->package_path, (*texture)->asset_name);
  auto add_reference = [&](const std::optional<std::string>& row) {
    if (row) names.push_back(*row);
  };
  for (const auto* row : {&card.track.map_texture_row, &card.track.track_image_row, &card.track.lobby_track_image_row})
    add_reference(*row);
  for (const VariantCard& variant : card.variants)
    for (const auto* row : {&variant.variant_image_row, &variant.lobby_variant_image_row, &variant.map_small_row,
                            &variant.elevation_map_row})
      add_reference(*row);
  return names;
}

// The first row of the card that repeats an earlier row of the card in the same table, the names
// compared as the tables compare them (A-Z folded): the merge refuses to add it. Texture rows are
// added once, however often the card names them.
std::optional<RegistryError> repeated_card_row(const std::vector<CardRow>& rows) {
  std::set<std::pair<std::size_t, std::string>> seen;
  // Texture rows are skipped because repeats of one texture name collapse into one row. Two
  // variants named "V1" and "v1" fold to the same key in TracksVariants, so the second is
  // reported.
  for (const CardRow& row : rows)
    if (row.table != menu_table::TracksTextures && !seen.insert({row.table, ascii_lowercase(row.name)}).second)
      return RegistryError::duplicate_row(row.name, std::string(MENU_TABLES[row.table].name));
  return std::nullopt;
}

// Whether the merge adds a row of `table` of both cards once: a texture row of one name, and the
// location rows of one location key.
bool added_once(std::size_t table, const MenuCard& card, const MenuCard& other) {
  // A row both cards would add only once cannot clash. For location tables this holds only when
  // the keys match exactly, without folding.
  switch (table) {
    case menu_table::TracksTextures: return true;
    case menu_table::TracksLocations:
    case menu_table::TracksLocationsLogos:
    case menu_table::TracksLocationsBackgrounds:
    case menu_table::RallyWeekendCalendarPreset: return card.location.row_name == other.location.row_name;
    default: return false;
  }
}

}  // namespace

// The checks run in a fixed order and the first failure is returned, so a bad format version is
// reported before anything else.
RegistryResult<void> check_stage_card(std::string_view stage_id, const MenuCard& card) {
  if (card.format_version != 1)
    return tl::unexpected(RegistryError::invalid_menu_card(
        fmt::format("unsupported menu_card format_version {}", card.format_version)));
  if (card.track.row_name != card.level.row_name)
    return tl::unexpected(RegistryError::invalid_menu_card(fmt::format(
        "DT_Tracks row_name '{}' must equal DT_Levels row_name '{}'", cut_for_message(card.track.row_name),
        cut_for_message(card.level.row_name))));
  if (card.variants.empty())
    return tl::unexpected(RegistryError::invalid_menu_card(fmt::format("stage '{}' has zero variants", stage_id)));
  // Each variant must resolve a surface template row; the first variant that cannot stops the
  // check.
  for (const VariantCard& variant : card.variants) KDX_TRY(choose_variant_template_row(card, variant));
  const std::vector<CardRow> rows = card_rows(card);
  // Names are checked before repeats, so an unwritable name is reported even when the card also
  // repeats a row.
  for (std::string_view name : card_names(card, rows))
    if (auto problem = fname_write_problem(name))
      return tl::unexpected(RegistryError::invalid_menu_card(std::move(*problem)));
  if (auto repeated = repeated_card_row(rows)) return tl::unexpected(std::move(*repeated));
  return {};
}

std::optional<RowClash> find_row_clash(std::string_view stage_id, const MenuCard& card,
                                       std::span<const StageMergeInput> others) {
  const std::vector<CardRow> rows = card_rows(card);
  // try_emplace keeps the first index when a card repeats a row, so a clash is always reported at
  // its earliest position.
  std::map<std::pair<std::size_t, std::string>, std::size_t> positions;  // (table, folded name) -> first row
  for (std::size_t i = 0; i < rows.size(); ++i)
    positions.try_emplace({rows[i].table, ascii_lowercase(rows[i].name)}, i);
  std::optional<std::size_t> first;
  const StageMergeInput* adder = nullptr;
  for (const StageMergeInput& other : others) {
    // The stage itself may appear in `others`; entries with its id are skipped.
    if (other.stage_id == stage_id) continue;
    for (const CardRow& theirs : card_rows(other.menu_card)) {
      if (added_once(theirs.table, card, other.menu_card)) continue;
      auto hit = positions.find({theirs.table, ascii_lowercase(theirs.name)});
      // Only a strictly smaller index replaces the current best. If stage B clashes at row 3 and
      // stage C at row 1, C is reported; on equal indexes the earlier stage in `others` wins.
      if (hit != positions.end() && (!first || hit->second < *first)) {
        first = hit->second;
        adder = &other;
      }
    }
  }
  if (!first) return std::nullopt;
  const CardRow& row = rows[*first];
  // `adder` is set together with `first`, so it is non-null here.
  return RowClash{RegistryError::duplicate_row(row.name, std::string(MENU_TABLES[row.table].name)),
                  adder->stage_id};
}

namespace {

// Sets `index` to a reference into TracksTextures when the card names a row.
void set_texture_ref(MenuTable& table, StructFields& fields, std::uint64_t index, const std::optional<std::string>& row) {
  if (row) set_struct_field(fields, index, make_row_ref(table, "TracksTextures", *row));
}

RegistryResult<void> add_track_row(const MenuCard& card, MenuTable& table) {
  const TrackCard& track = card.track;
  // The template row supplies every field not overwritten below; the fixed field indexes 0 to 7
  // assume the layout of the Tracks table.
  StructFields fields = KDX_TRY(table.clone_template_row(track.template_row));
  set_struct_field(fields, 0, make_stable_text(track.name));
  set_texture_ref(table, fields, 1, track.map_texture_row);
  set_texture_ref(table, fields, 2, track.track_image_row);
  set_texture_ref(table, fields, 3, track.lobby_track_image_row);
  set_struct_field(fields, 4, make_row_ref(table, "Levels", card.level.row_name));
  set_struct_field(fields, 5, make_row_ref(table, "TracksLocations", card.location.row_name));
  PV::Set variants;
  for (const VariantCard& variant : card.variants)
    variants.elements.push_back(make_row_ref(table, "TracksVariants", variant.row_name));
  set_struct_field(fields, 6, std::move(variants));
  PV::Set events;
  // Every track is offered the same three event types.
  for (std::string_view event : {"FreePractice", "Rally", "TimeAttack"})
    events.elements.push_back(make_row_ref(table, "RaceEventTypes", event));
  set_struct_field(fields, 7, std::move(events));
  return table.add_row(track.row_name, std::move(fields));
}

// One element per sector length, each a copy of the template's first sector with its length (and
// the surface template's sector reference) put in; the template's value stays when it has no
// usable first sector.
void set_sectors(StructFields& fields, const StructFields& surface_template, const std::vector<float>& sectors_km) {
  std::optional<PV> sector_ref;
  // The sector reference comes from field 1 of the surface template's first sector and is used
  // only when that template has a Struct first sector.
  if (const PV* value = find_struct_field(surface_template, 18)) {
    const PV::Array* sectors = value->as<PV::Array>();
    if (sectors && !sectors->elements.empty()) sector_ref = clone_struct_field_one(sectors->elements.front());
  }
  const PV* own = find_struct_field(fields, 18);
  const PV::Array* own_sectors = own ? own->as<PV::Array>() : nullptr;
  // Without a non-empty sector array in the row's own template, field 18 keeps the template's
  // value, even when the card lists sector lengths.
  if (!own_sectors || own_sectors->elements.empty()) return;
  const PV::Struct* first = own_sectors->elements.front().as<PV::Struct>();
  if (!first) return;
  PV::Array sectors;
  // For sectors_km {3.2, 4.1} this builds two sectors, both copied from the template's first one,
  // with field 0 set to 3.2 and 4.1. An empty list replaces the template's sectors with an empty
  // array.
  for (float km : sectors_km) {
    StructFields sector = first->fields;
    set_struct_field(sector, 0, float_value(km));
    if (sector_ref) set_struct_field(sector, 1, *sector_ref);
    sectors.elements.push_back(PV::Struct{std::move(sector)});
  }
  set_struct_field(fields, 18, std::move(sectors));
}

RegistryResult<void> add_variant_row(const MenuCard& card, const VariantCard& variant, MenuTable& table) {
  // The variant's own template supplies the base fields; the surface row chosen below supplies
  // only fields 3 to 5 and the sector reference.
  StructFields fields = KDX_TRY(table.clone_template_row(variant.template_row));
  const std::string surface_row = KDX_TRY(choose_variant_template_row(card, variant));
  const StructFields surface_template = KDX_TRY(table.clone_template_row(surface_row));

  set_struct_field(fields, 0, make_stable_text(variant.name));
  set_struct_field(fields, 1, make_stable_text(variant.stage_name));
  set_struct_field(fields, 2, make_row_ref(table, "Tracks", card.track.row_name));
  for (std::uint64_t index : {3, 4, 5})
    if (const PV* value = find_struct_field(surface_template, index)) set_struct_field(fields, index, *value);
  set_struct_field(fields, 6, float_value(variant.length_km));
  set_struct_field(fields, 7, PV::Double2{variant.elevation_min_m, variant.elevation_max_m});
  set_struct_field(fields, 8, PV::Optional{Box<PV>(float_value(variant.elevation_start_m))});
  set_struct_field(fields, 9, float_value(variant.average_road_width_m));
  // Start latitude and longitude are stored as fixed-point integers; see coordinate_from_degrees.
  set_struct_field(fields, 10, PV::Struct{{StructField{0, PV::Int64{coordinate_from_degrees(variant.start_lat)}},
                                           StructField{1, PV::Int64{coordinate_from_degrees(variant.start_lon)}}}});
  set_texture_ref(table, fields, 11, variant.variant_image_row);
  set_texture_ref(table, fields, 12, variant.lobby_variant_image_row);
  set_texture_ref(table, fields, 13, variant.map_small_row);
  set_texture_ref(table, fields, 14, variant.elevation_map_row);
  set_sectors(fields, surface_template, variant.sectors_km);
  return table.add_row(variant.row_name, std::move(fields));
}

// The texture behind the loading screen: the card's own, else the track image's entry, else the
// location background; none leaves the template's.
const TextureEntry* loading_screen_texture(const MenuCard& card) {
  if (card.loading_screen) return &*card.loading_screen;
  // A track image row that names no texture entry of the card gives none here; the location
  // background is not tried in that case.
  if (card.track.track_image_row) return find_texture_entry(card.tracks_textures, *card.track.track_image_row);
  if (card.location.background) return &*card.location.background;
  return nullptr;
}

RegistryResult<void> add_loading_screen_row(const MenuCard& card, Surface surface, MenuTable& table) {
  // A blank template_row on the card's loading screen falls back to the surface's stock
  // loading-screen row.
  const bool own_template = card.loading_screen && !is_blank(card.loading_screen->template_row);
  const std::string_view template_row =
      own_template ? std::string_view(card.loading_screen->template_row) : surface_rows(surface).loading_screen;
  auto cloned = table.clone_template_row(template_row);
  // If that template is missing, the table's "Default" row is cloned instead; only when that also
  // fails does the add fail.
  if (!cloned) cloned = clone_default_template_row(table, cloned.error());
  StructFields fields = KDX_TRY(std::move(cloned));
  // Field 0 is the track row name as an FName, interned into this table's package name map with
  // number 0.
  set_struct_field(fields, 0, PV::Name{FName{table.package.intern_name(card.track.row_name), 0}});
  if (const TextureEntry* texture = loading_screen_texture(card))
    set_struct_field(fields, 1, make_asset_path(table, texture->package_path, texture->asset_name));
  return table.add_row(card.track.row_name, std::move(fields));
}

}  // namespace

RegistryResult<void> add_stage_rows(const StageMergeInput& stage, MenuTables& tables,
                                    AddedTextureRows& added_texture_rows) {
  const MenuCard& card = stage.menu_card;
  // The card is checked before any row is added. A later add_row failure returns with the earlier
  // rows of this stage already in the tables.
  KDX_TRY(check_stage_card(stage.stage_id, card));
  const Surface surface = resolve_stage_surface(card);
  const LevelCard& level = card.level;
  KDX_TRY(add_asset_row(tables[menu_table::Levels], level.row_name, level.template_row, level.package_path,
                        level.asset_name));
  for (const TextureEntry& texture : card.tracks_textures)
    if (added_texture_rows.insert(ascii_lowercase(texture.row_name)).second)
      KDX_TRY(add_texture_row(tables[menu_table::TracksTextures], texture));
  KDX_TRY(add_track_row(card, tables[menu_table::Tracks]));
  for (const VariantCard& variant : card.variants)
    KDX_TRY(add_variant_row(card, variant, tables[menu_table::TracksVariants]));
  return add_loading_screen_row(card, surface, tables[menu_table::LoadingScreen]);
}

RegistryResult<std::string> choose_variant_template_row(const MenuCard& card, const VariantCard& variant) {
  // An explicit surface template row wins; otherwise the first surface found on the variant, the
  // card, the location, then the location template's classification picks the stock row.
  if (!is_blank(variant.surface_template_row)) return variant.surface_template_row;
  std::optional<Surface> surface = variant.surface;
  if (!surface) surface = card.surface;
  if (!surface) surface = card.location.surface;
  if (!surface) surface = classify_surface(card.location.template_row);
  if (!surface)
    return tl::unexpected(RegistryError::invalid_menu_card(fmt::format(
        "variant '{}' must specify either 'surface' or 'surface_template_row'", cut_for_message(variant.row_name))));
  return std::string(surface_rows(*surface).variant);
}

const TextureEntry* find_texture_entry(const std::vector<TextureEntry>& entries, std::string_view name) {
  // Linear search; the first entry matching with A-Z folding wins.
  for (const TextureEntry& entry : entries)
    if (eq_ignore_ascii_case(entry.row_name, name)) return &entry;
  return nullptr;
}

// The failed lookup's error is not used; the result is whatever "Default" yields.
RegistryResult<StructFields> clone_default_template_row(const MenuTable& table, const RegistryError&) {
  return table.clone_template_row("Default");
}

std::optional<PropertyValue> clone_struct_field_one(const PropertyValue& value) {
  const PV::Struct* fields = value.as<PV::Struct>();
  if (!fields) return std::nullopt;
  // Only the first field with index 1 is copied, as a deep copy via clone.
  const PV* field = find_struct_field(fields->fields, 1);
  if (!field) return std::nullopt;
  return field->clone();
}

std::int64_t coordinate_from_degrees(double degrees) {
  // 1.5 degrees gives 540000. std::round rounds halves away from zero, and a NaN input stays NaN
  // and is caught next.
  const double scaled = std::round(degrees * 360000.0);
  if (std::isnan(scaled)) return 0;
  // 2^63 is exact as a double; everything at or above it saturates, as does everything below -2^63.
  constexpr double kLimit = 9223372036854775808.0;
  // Infinity and anything at or above 2^63 saturate; 1e14 degrees scales to 3.6e19 and gives
  // INT64_MAX.
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

}  // namespace kdx
