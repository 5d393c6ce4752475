#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registry/error.hpp"
#include "registry/menu_card.hpp"
#include "registry/registry_merge.hpp"

namespace kdx {

// The stages of each location, by the exact location row name, in merge order.
using StagesByLocation = std::map<std::string, std::vector<const StageMergeInput*>, std::less<>>;

// Adds the location row, its logo and background rows and its three calendar presets for the
// location `key` shared by `stages` (at least one, in merge order).
RegistryResult<void> add_location_rows(std::string_view key, const std::vector<const StageMergeInput*>& stages,
                                       MenuTables& tables);

// The names of the three calendar presets of a location key or stock region, short, medium and
// long weekend: the prefix, "Weekend", then the length.
std::array<std::string, 3> calendar_preset_rows(std::string_view prefix);

// The newest stage: the greater build number, then the greater stage id; of equals the later one.
const StageMergeInput* pick_newest_stage(const std::vector<const StageMergeInput*>& stages);
// The newest among the stages whose location has a logo, respectively a background; none when none has.
const StageMergeInput* pick_newest_stage_with_logo(const std::vector<const StageMergeInput*>& stages);
const StageMergeInput* pick_newest_stage_with_background(const std::vector<const StageMergeInput*>& stages);

// The location's own template row when it is not blank, else the stock location of the surface.
std::string choose_location_template_row(const MenuCard& card, Surface surface);

}  // namespace kdx
