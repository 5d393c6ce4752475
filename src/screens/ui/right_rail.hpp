#pragma once
// The right rail: the registry panel (stage count, size, usage of the drive, registry actions) in a
// scroll area at the top, and the support card pinned to the bottom.

#include <cstdint>
#include <string_view>

#include "app/state/manager_app.hpp"
#include "screens/ui/response.hpp"

namespace kdx {

inline constexpr float SUPPORT_CARD_DEFAULT_HEIGHT = 232.0f;

// "STAGE" for exactly one stage, else "STAGES".
std::string_view stage_count_label(std::size_t count);

// The share of the usage bar the stages fill: none without stages, else total / (total + free)
// with the sum saturating, at least 0.06 and at most 1.
float usage_bar_fraction(std::uint64_t total_bytes, std::uint64_t free_bytes);

// The link text of the support page: without its leading "https://".
std::string_view support_link_text(std::string_view url);

// Whether REBUILD REGISTRY can be used now.
bool rebuild_registry_enabled(const ManagerApp& app);

// The whole rail, in the current window (the rail's panel).
void draw_right_rail(ManagerApp& app);

void draw_registry_panel_frame(std::size_t count, std::string_view count_label, std::uint64_t total_bytes,
                               ManagerApp& app);
void draw_registry_panel(std::size_t count, std::string_view count_label, std::uint64_t total_bytes, ManagerApp& app);
WidgetResponse draw_rebuild_registry_button(bool clickable);
WidgetResponse draw_open_mods_folder_button();

// The framed support card; returns its height.
float draw_support_card(ManagerApp& app);
void draw_support_card_body(ManagerApp& app);
void draw_support_card_content(ManagerApp& app);
void draw_support_qr_frame(ManagerApp& app);
void draw_support_qr(ManagerApp& app);

}  // namespace kdx
