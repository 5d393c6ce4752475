#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/error.hpp"
#include "registry/menu_card.hpp"
#include "registry/property_value.hpp"
#include "registry/registry_merge.hpp"

namespace kdx {

// The A-Z folded names of the texture rows that stages of this merge have added.
using AddedTextureRows = std::set<std::string, std::less<>>;

// Checks one stage's card and adds its level, texture, track, variant and loading-screen rows.
// The first failure ends the whole merge.
RegistryResult<void> add_stage_rows(const StageMergeInput& stage, MenuTables& tables,
                                    AddedTextureRows& added_texture_rows);

// The checks of a stage's card that come before any of its rows is built: format version 1, the
// DT_Tracks row name equal to the DT_Levels one, at least one variant, a surface template for each
// variant (choose_variant_template_row), every name the merge writes for the card (its rows, the
// textures and level it points to, the rows it refers to) short enough for a NameMap
// (RegistryError::InvalidMenuCard), and no row of the card repeated in one table
// (RegistryError::DuplicateRow). Needs no table, so a card can be checked before any merge.
RegistryResult<void> check_stage_card(std::string_view stage_id, const MenuCard& card);

// A row of a stage that another stage adds to the same table too: the merge's duplicate-row error,
// and the id of that other stage.
struct RowClash {
  RegistryError duplicate;
  std::string stage_id;
};

// The first row of the card of stage `stage_id`, in the order the merge adds them, that a stage of
// `others` with another id adds to the same table too, the names compared as the tables compare
// them (A-Z folded); none when there is none. Rows the merge adds once for both never clash:
// texture rows, and the location rows of stages with the very same location key.
std::optional<RowClash> find_row_clash(std::string_view stage_id, const MenuCard& card,
                                       std::span<const StageMergeInput> others);

// The DT_TracksVariants row whose surface values (properties 3 to 5, the sector reference) the
// variant takes: its own blank-free surface template, else the stock row of the first surface of
// the variant, the card, the location, the location template's words.
RegistryResult<std::string> choose_variant_template_row(const MenuCard& card, const VariantCard& variant);

// The first entry whose row name equals `name` with A-Z folded, or none.
const TextureEntry* find_texture_entry(const std::vector<TextureEntry>& entries, std::string_view name);

// The "Default" row of the table, standing in for a template that failed to turn up.
RegistryResult<StructFields> clone_default_template_row(const MenuTable& table, const RegistryError& failed_lookup);

// A copy of the first field with index 1 of a Struct value; none for any other value.
std::optional<PropertyValue> clone_struct_field_one(const PropertyValue& value);

// Degrees as the game stores them: times 360000, rounded half away from zero, saturated to the
// 64-bit range, not-a-number as 0.
std::int64_t coordinate_from_degrees(double degrees);

}  // namespace kdx
