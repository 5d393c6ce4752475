#pragma once
// The states the screen tests draw: stage rows of several rallies with every kind of card, foreign
// packs, and the plans of the action preview.

#include <vector>

#include "app/state/app_state.hpp"

namespace kdx::test {

// The initial state with the game found in a Steam library on G:\, 412 GB free there.
AppState game_found_state();

// Five rows over three rallies (one lying apart from its rally), with updates, a draft, an approved
// stage with a contact sheet, a selected stage with its summary, and the legacy row.
std::vector<StageRow> sample_stage_rows();

// Four foreign packs: parked, merged with the priority mark, an active registry, a plain stage pack.
std::vector<ForeignItem> sample_foreign_items();

// An unverified update over a verified build: downgrade warning, overwrite warning and consent.
ActionPlan unverified_update_plan();
// A verified install with approved art and a contact sheet, a queue behind it and too little space.
ActionPlan verified_install_plan();
// The removal of an installed stage.
ActionPlan removal_plan();

}  // namespace kdx::test
