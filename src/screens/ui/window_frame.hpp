#pragma once
// The fixed parts of the main window around the current screen: the top bar, the game-folder bar,
// the action footer's panel and the central scroll area. Each drawer fills the current ImGui
// window, which the caller has opened as the panel.

#include "app/state/manager_app.hpp"

namespace kdx {

inline constexpr float TOP_BAR_HEIGHT = 52.0f;
inline constexpr float GAME_FOLDER_BAR_HEIGHT = 36.0f;
inline constexpr float RIGHT_RAIL_WIDTH = 224.0f;
inline constexpr float ACTION_FOOTER_HEIGHT = 64.0f;

// True while the program's own data failed its self-check: nothing may then change the game
// folder, ~mods or the screen.
bool integrity_check_failed(const AppState& state);

// Whether + ADD STAGE can be used: a game folder is known, the game is not running, no competing
// registry or unverified game build is known, no job runs, and the screen is not the working,
// journal-recovery or failed self-check screen.
bool add_stage_enabled(const ManagerApp& app);

void draw_top_bar(ManagerApp& app);
void draw_top_bar_content(ManagerApp& app);
void draw_top_bar_buttons(ManagerApp& app, class Row& row);

void draw_game_folder_bar(ManagerApp& app);
void draw_game_folder_card(ManagerApp& app);
void draw_game_folder_buttons(ManagerApp& app, class Row& row);

// The footer panel of an action preview, drawn from `plan`, the copy taken before the body.
void draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan);

// The id of the central scroll area for the current screen: each screen, and the stage list apart
// from its empty state, keeps its own scroll offset.
const char* central_scroll_id(const AppState& state);
void draw_central_scroll(ManagerApp& app);

}  // namespace kdx
