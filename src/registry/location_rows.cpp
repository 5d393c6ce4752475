/*
 * Builds the menu rows for one location shared by a group of stages. It clones a stock location
 * row, sets its name and trivia, and adds logo and background texture rows under the location key.
 * It then fills the set of tracks and the first variant, and finally clones three calendar presets
 * that point back at the location and cycle through its variants. A newest-stage rule decides
 * which card supplies each part: the higher build number wins, then the higher stage id, and on a
 * full tie the stage later in the list.
 */
#include "registry/location_rows.hpp"

#include <array>
#include <compare>
#include <optional>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/menu_values.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

struct WeekendLength {
  std::string_view suffix;
  std::string_view label;
};
constexpr std::array<WeekendLength, 3> kWeekendLengths = {{{"Short", "1-Day"}, {"Medium", "2-Day"}, {"Long", "3-Day"}}};

// On equal builds, `>=` makes a stage count as new as one with the same id, so the later of two
// equal stages replaces the earlier in pick_newest_where.
bool is_at_least_as_new(const StageMergeInput& a, const StageMergeInput& b) {
  const auto by_build = compare_build_numbers(a.build_number, b.build_number);
  if (by_build != std::strong_ordering::equal) return by_build == std::strong_ordering::greater;
  return a.stage_id >= b.stage_id;
}

// Returns null when no stage satisfies `has`, and also for an empty list.
template <typename Has>
const StageMergeInput* pick_newest_where(const std::vector<const StageMergeInput*>& stages, Has has) {
  const StageMergeInput* newest = nullptr;
  for (const StageMergeInput* stage : stages)
    if (has(*stage) && (!newest || is_at_least_as_new(*stage, *newest))) newest = stage;
  return newest;
}

// A location texture: the card member it comes from, the table it goes to, the sub-table name of
// the reference to it and the location property that holds that reference.
struct LocationTexture {
  // A pointer to member selects either the logo or the background optional of a LocationCard, so
  // one code path serves both textures.
  std::optional<TextureEntry> LocationCard::*member;
  std::size_t table;
  std::string_view sub_table;
  // Indices 2 and 3 are the location row's property slots for the logo and background references.
  std::uint64_t property;
};
constexpr LocationTexture kLogo{&LocationCard::logo, menu_table::TracksLocationsLogos, "TracksLocationsLogos", 2};
constexpr LocationTexture kBackground{&LocationCard::background, menu_table::TracksLocationsBackgrounds,
                                      "TracksLocationsBackgrounds", 3};

const StageMergeInput* pick_newest_with(const std::vector<const StageMergeInput*>& stages, const LocationTexture& texture) {
  return pick_newest_where(stages, [&](const StageMergeInput& s) { return (s.menu_card.location.*texture.member).has_value(); });
}

// Adds the newest stage's texture under the location's key and points the location row at it.
RegistryResult<void> add_location_texture(const LocationTexture& texture, std::string_view key,
                                          const std::vector<const StageMergeInput*>& stages, MenuTables& tables,
                                          StructFields& fields) {
  const StageMergeInput* source = pick_newest_with(stages, texture);
  // With no stage carrying this texture, the location row keeps whatever reference the cloned
  // template row held.
  if (!source) return {};
  TextureEntry entry = *(source->menu_card.location.*texture.member);
  // The texture row is renamed to the location key, so the reference set below can name it by that
  // same key.
  entry.row_name = std::string(key);
  KDX_TRY(add_texture_row(tables[texture.table], entry));
  set_struct_field(fields, texture.property, make_row_ref(tables[menu_table::TracksLocations], texture.sub_table, key));
  return {};
}

// Points the events of a calendar preset at the location's variants, cycling through them.
void set_preset_events(MenuTable& table, StructFields& fields, const std::vector<std::string_view>& variants) {
  // Property 2 of a preset is its array of days; each day's property 1 is its array of events;
  // each event's property 1 is the variant reference. Elements of another shape are skipped
  // without error.
  PV* days = find_struct_field(fields, 2);
  PV::Array* day_list = days ? days->as<PV::Array>() : nullptr;
  if (!day_list) return;
  // The counter runs across all days rather than restarting per day. With variants A and B and
  // three events, the events get A, B, A.
  std::size_t next = 0;
  for (PV& day : day_list->elements) {
    PV::Struct* day_fields = day.as<PV::Struct>();
    if (!day_fields) continue;
    PV* events = find_struct_field(day_fields->fields, 1);
    PV::Array* event_list = events ? events->as<PV::Array>() : nullptr;
    if (!event_list) continue;
    for (PV& event : event_list->elements) {
      PV::Struct* event_fields = event.as<PV::Struct>();
      if (!event_fields) continue;
      set_struct_field(event_fields->fields, 1, make_row_ref(table, "TracksVariants", variants[next % variants.size()]));
      ++next;
    }
  }
}

// "Greece" for a gravel location cloned from the Greece row, else the stock location of the surface.
std::string_view calendar_region(Surface surface, std::string_view template_row) {
  // The comparison ignores ASCII case, so a template row of "GREECE" also selects the "Greece"
  // region.
  if (surface == Surface::Gravel && eq_ignore_ascii_case(template_row, "greece")) return "Greece";
  return surface_rows(surface).location;
}

RegistryResult<void> add_presets(std::string_view key, const LocationCard& location, std::string_view region,
                                 const std::vector<std::string_view>& variants, MenuTable& table) {
  // Template rows come from the region's names, but new rows get the key's names. For key "Foo",
  // the rows are "FooWeekendShort", "FooWeekendMedium" and "FooWeekendLong".
  const std::array<std::string, 3> templates = calendar_preset_rows(region);
  const std::array<std::string, 3> rows = calendar_preset_rows(key);
  for (std::size_t i = 0; i < kWeekendLengths.size(); ++i) {
    StructFields fields = KDX_TRY(table.clone_template_row(templates[i]));
    // The preset name is the location name with its length label, as in "Foo (2-Day)".
    set_struct_field(fields, 0, make_stable_text(fmt::format("{} ({})", location.name, kWeekendLengths[i].label)));
    set_struct_field(fields, 1, make_row_ref(table, "TracksLocations", key));
    set_preset_events(table, fields, variants);
    set_struct_field(fields, 3, make_stable_text(location.history_and_trivia));
    KDX_TRY(table.add_row(rows[i], std::move(fields)));
  }
  return {};
}

}  // namespace

RegistryResult<void> add_location_rows(std::string_view key, const std::vector<const StageMergeInput*>& stages,
                                       MenuTables& tables) {
  // Name, trivia, surface and template come from the newest stage overall, while each texture
  // comes from the newest stage that has one.
  const MenuCard& card = pick_newest_stage(stages)->menu_card;
  const Surface surface = resolve_stage_surface(card);
  const std::string template_row = choose_location_template_row(card, surface);
  MenuTable& locations = tables[menu_table::TracksLocations];
  StructFields fields = KDX_TRY(locations.clone_template_row(template_row));

  const std::string_view surface_location = surface_rows(surface).location;
  // Only an explicit surface on the card or its location triggers this. When the chosen template
  // is not that surface's stock row, the weather list (property 9) is taken from the stock row, so
  // a row cloned from another region still gets weather for its surface.
  if ((card.surface || card.location.surface) && !eq_ignore_ascii_case(template_row, surface_location)) {
    const StructFields surface_template = KDX_TRY(locations.clone_template_row(surface_location));
    if (const PV* weather = find_struct_field(surface_template, 9)) set_struct_field(fields, 9, *weather);
  }
  set_struct_field(fields, 0, make_stable_text(card.location.name));
  set_struct_field(fields, 1, make_stable_text(card.location.history_and_trivia));
  KDX_TRY(add_location_texture(kLogo, key, stages, tables, fields));
  KDX_TRY(add_location_texture(kBackground, key, stages, tables, fields));

  PV::Set tracks;
  std::vector<std::string_view> variants;
  for (const StageMergeInput* stage : stages) {
    // There is one track reference per stage, in list order. Variants are gathered from every
    // stage in the same order, and that order drives the presets' cycling.
    tracks.elements.push_back(make_row_ref(locations, "Tracks", stage->menu_card.track.row_name));
    for (const VariantCard& variant : stage->menu_card.variants) variants.push_back(variant.row_name);
  }
  set_struct_field(fields, 6, std::move(tracks));
  // front() assumes the stages carry at least one variant between them.
  set_struct_field(fields, 7, make_row_ref(locations, "TracksVariants", variants.front()));
  // The location row is added before the presets, which refer to it by key.
  KDX_TRY(locations.add_row(key, std::move(fields)));

  return add_presets(key, card.location, calendar_region(surface, template_row), variants,
                     tables[menu_table::RallyWeekendCalendarPreset]);
}

std::array<std::string, 3> calendar_preset_rows(std::string_view prefix) {
  std::array<std::string, 3> rows;
  // The suffixes come from kWeekendLengths, so the order is always short, medium, long.
  for (std::size_t i = 0; i < kWeekendLengths.size(); ++i)
    rows[i] = fmt::format("{}Weekend{}", prefix, kWeekendLengths[i].suffix);
  return rows;
}

const StageMergeInput* pick_newest_stage(const std::vector<const StageMergeInput*>& stages) {
  return pick_newest_where(stages, [](const StageMergeInput&) { return true; });
}

const StageMergeInput* pick_newest_stage_with_logo(const std::vector<const StageMergeInput*>& stages) {
  return pick_newest_with(stages, kLogo);
}

const StageMergeInput* pick_newest_stage_with_background(const std::vector<const StageMergeInput*>& stages) {
  return pick_newest_with(stages, kBackground);
}

std::string choose_location_template_row(const MenuCard& card, Surface surface) {
  // The location's own template row is returned exactly as written, without case folding.
  if (!is_blank(card.location.template_row)) return card.location.template_row;
  return std::string(surface_rows(surface).location);
}

}  // namespace kdx
