#pragma once
// The screens of the central panel that show where the program stands rather than the stages: the
// start-up search, the game not found, a running job, a rejected pack and a failed self-check.
// Each draws the whole content of its screen (heading, card and buttons) from this frame's copy of
// the screen; a button that changes the screen writes the live one.

#include <cstdint>
#include <string_view>

#include "app/state/app_state.hpp"

namespace kdx {

struct ManagerApp;

// The start-up screen: what the search looks for, the live status line, LOCATE MANUALLY.
void draw_first_start_screen(ManagerApp& app);
// The status line of the start-up screen, when the live `screen` is still the start-up screen.
void draw_first_start_status(const Screen& screen);

// The game-not-found screen: what to select, where the search looked, and its two buttons.
void draw_game_not_found_screen(ManagerApp& app, const Screen::GameNotFound& shown);
// LOCATE ACR FOLDER... and RECHECK, in the current row.
void draw_game_not_found_buttons(ManagerApp& app);

// The working screen: the job's title and the working card.
void draw_working_screen(const Screen::Working& shown);
// The content of the working card: the three steps, the progress bar, the status and, when the
// progress allows it, CANCEL.
void draw_working_progress(const WorkingProgress& progress);
// One step line: its marker, then its text.
void draw_working_steps(std::uint64_t index, const WorkingProgress& progress, std::string_view text);

// The rejected-pack screen: the rejection card, whose BACK TO STAGES writes `live_screen`.
void draw_broken_pack_screen(const Screen::BrokenPack& shown, Screen& live_screen);
// The content of the rejection card.
void draw_pack_rejected(const Screen::BrokenPack& shown, Screen& live_screen);
// The error text inside the reason box.
void draw_rejection_reason(const Screen::BrokenPack& shown);

// The screen of a failed self-check of the program's own data: what failed, what it means for the
// player, and nothing to do but quit.
void draw_integrity_check_failed_screen(const Screen::IntegrityCheckFailed& shown);

}  // namespace kdx
