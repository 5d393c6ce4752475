#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "registry/error.hpp"
#include "registry/menu_card.hpp"
#include "registry/property_value.hpp"
#include "registry/stock_tables.hpp"

namespace kdx {

// The stock rows that stand in for a surface where a card names no template row of its own.
struct SurfaceRows {
  std::string_view location;        // DT_TracksLocations row, and the calendar region
  std::string_view variant;         // DT_TracksVariants row
  std::string_view loading_screen;  // DT_LoadingScreen row
};
SurfaceRows surface_rows(Surface surface);

// A localised text whose key depends on nothing but the text: the upper-case MD5 of "kdx:" and
// the text's bytes, in an empty (present) namespace.
PropertyValue make_stable_text(std::string_view text);

// A row reference: the sub-table name, then the row name, interned in that order into the table.
PropertyValue make_row_ref(MenuTable& table, std::string_view sub_table, std::string_view row);

// Adds a copy of the template row whose property 0 points at the asset (package path, then asset
// name interned), under `row_name`. The texts are used as given.
RegistryResult<void> add_asset_row(MenuTable& table, std::string_view row_name, std::string_view template_row,
                                   std::string_view package_path, std::string_view asset_name);
RegistryResult<void> add_texture_row(MenuTable& table, const TextureEntry& entry);

// A SoftObjectPath of the two texts interned into the table, package first, with an empty sub-path.
PropertyValue make_asset_path(MenuTable& table, std::string_view package_path, std::string_view asset_name);

// The surface that the words of a name suggest (A-Z folded; gravel words first, then snow, then
// tarmac), or none.
std::optional<Surface> classify_surface(std::string_view name);

// The surface a stage names: the card's, the location's, the first variant's (its own or its
// surface template's words), the location template's words; none when none of them names one.
std::optional<Surface> find_stage_surface(const MenuCard& card);

// The surface of a stage: find_stage_surface, else tarmac.
Surface resolve_stage_surface(const MenuCard& card);

// True when the text is empty once white space is removed from both ends.
bool is_blank(std::string_view text);

}  // namespace kdx
