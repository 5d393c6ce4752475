#pragma once
// The section of the stage list for packs of other authors found in ~mods: a header with the pack
// count and one card per pack with its state badges, include box and park or enable button.

#include <span>

#include "app/state/manager_app.hpp"

namespace kdx {

// "OTHER STAGES DETECTED IN ~MODS" and, at the right end, the pack count.
void draw_other_stages_header(std::span<const ForeignItem> items);

// One pack's card content. A change of the include box or a click on the toggle is recorded in
// `clicks`; `controls_enabled` false draws both disabled.
void draw_foreign_card(const ForeignItem& item, bool controls_enabled, ForeignPackClicks& clicks);

// The whole section (nothing without foreign packs), then what its cards recorded applied.
void draw_foreign_pack_list(ManagerApp& app);

}  // namespace kdx
