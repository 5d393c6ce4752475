/*
 * Draws the central-panel screens that report program status instead of stages: the start-up
 * search, game not found, a running job, a rejected pack and a failed self-check. Each screen
 * function is built from a heading, a bordered Frame card and labels, with a separate content
 * function that does the actual drawing inside the card. Screen data comes from a per-frame copy
 * ("shown"). The live screen is written only by BACK TO STAGES, and actions such as locating or
 * rechecking call ManagerApp.
 */
#include "screens/ui/status_screens.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/state/manager_app.hpp"
#include "app/state/path_texts.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/heading.hpp"
#include "screens/ui/painting.hpp"
#include "screens/ui/row.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

// Side length of the square marker drawn before each working step.
constexpr float STEP_MARKER = 20.0f;
constexpr TextStyle INTRO_STYLE{FontFamily::Proportional, 13.5f, COLOR_TEXT};
constexpr TextStyle STATUS_LINE_STYLE{FontFamily::Monospace, 12.0f, COLOR_TEXT_MUTED};
constexpr TextStyle LAST_CHECKED_STYLE{FontFamily::Monospace, 11.5f, COLOR_TEXT_MUTED};
constexpr TextStyle STEP_DONE_STYLE{FontFamily::ArchivoExtraBold, 13.5f, COLOR_TEXT_STRONG};
constexpr TextStyle STEP_PENDING_STYLE{FontFamily::Proportional, 13.5f, COLOR_TEXT_MUTED};
constexpr TextStyle WORKING_STATUS_STYLE{FontFamily::AzeretBold, 13.0f, COLOR_TEXT_STRONG};
constexpr TextStyle CARD_TITLE_STYLE{FontFamily::ArchivoBlack, 20.0f, COLOR_TEXT_STRONG};
constexpr TextStyle FILE_NAME_STYLE{FontFamily::AzeretBold, 12.5f, COLOR_TEXT};
// Reason text and the rejection card's border take their colours from the error badge tone.
constexpr TextStyle REASON_STYLE{FontFamily::Monospace, 12.0f, badge_tone_colors(BadgeTone::Error).text};
constexpr TextStyle ADVICE_STYLE{FontFamily::Proportional, 13.0f, COLOR_TEXT};

constexpr FrameStyle STATUS_CARD{COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {14.0f, 14.0f, 10.0f, 10.0f}};
constexpr FrameStyle WORKING_CARD{COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {18.0f, 18.0f, 18.0f, 18.0f}};
constexpr FrameStyle REJECTION_CARD{COLOR_BG_CARD, {1.0f, badge_tone_colors(BadgeTone::Error).stroke}, 8.0f,
                                    {22.0f, 22.0f, 22.0f, 22.0f}};
constexpr FrameStyle REASON_BOX{COLOR_BG_DEEP, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 12.0f, 12.0f}};

// The width left for wrapped text at the cursor.
float wrap_width() { return ImGui::GetContentRegionAvail().x; }

void paint_step_marker(const ImRect& square, std::uint64_t index, std::uint64_t step) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // Markers before the current step are filled with a check mark, the current step is tinted with
  // an accent outline, and later steps get only a thin border. For example, with step 1, index 0
  // is done, 1 is current and 2 is pending.
  if (index < step) {
    painter->AddRectFilled(square.Min, square.Max, COLOR_ACCENT.u32(), 4.0f);
    paint_check_mark(*painter, square.GetCenter(), 11.0f, COLOR_ON_ACCENT);
  } else if (index == step) {
    painter->AddRectFilled(square.Min, square.Max, COLOR_ACCENT_BG.u32(), 4.0f);
    const float inset = 0.75f;  // half the outline: it lies inside the square
    painter->AddRect(square.Min + ImVec2(inset, inset), square.Max - ImVec2(inset, inset), COLOR_ACCENT.u32(), 4.0f, 0,
                     1.5f);
  } else {
    // A half-point inset keeps the 1-point outline inside the square, in the same way as the
    // current step's inset.
    painter->AddRect(square.Min + ImVec2(0.5f, 0.5f), square.Max - ImVec2(0.5f, 0.5f), COLOR_BORDER_STRONG.u32(), 4.0f,
                     0, 1.0f);
  }
}

void draw_progress_bar(float fraction) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 12.0f);
  ImGui::Dummy(size);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, min + size, COLOR_BG_DEEP.u32(), 6.0f);
  // A NaN fraction leaves only the empty track.
  if (std::isnan(fraction)) return;
  // The fraction is clamped to 0..1 of the bar width; for example, 0.25 on a 400-point bar fills
  // 100 points.
  const float width = std::max(0.0f, std::clamp(fraction, 0.0f, 1.0f) * size.x);
  // A zero width paints no fill, so an empty bar shows only the track.
  if (width > 0.0f) painter->AddRectFilled(min, {min.x + width, min.y + size.y}, COLOR_ACCENT.u32(), 6.0f);
}

}  // namespace

void draw_first_start_screen(ManagerApp& app) {
  draw_section_heading("LOOKING FOR ASSETTO CORSA RALLY...");
  add_space(10.0f);
  draw_label(game_scan_text(app.state.path_style), INTRO_STYLE, wrap_width());
  add_space(12.0f);
  {
    // The braces end the card before the spacing and button that follow.
    Frame card(STATUS_CARD);
    // Passes the live screen rather than a copy, so the status line shows the search's latest
    // text.
    draw_first_start_status(app.state.screen);
  }
  add_space(16.0f);
  if (draw_styled_button("LOCATE MANUALLY", with_min_height(BUTTON_SECONDARY, 36.0f)).clicked) app.locate_game_folder();
}

void draw_first_start_status(const Screen& screen) {
  take_full_width();
  // Draws nothing once the live screen holds any other alternative.
  if (const auto* start = std::get_if<Screen::FirstStart>(&screen)) draw_label(start->status, STATUS_LINE_STYLE);
}

void draw_game_not_found_screen(ManagerApp& app, const Screen::GameNotFound& shown) {
  draw_section_heading("ASSETTO CORSA RALLY NOT FOUND");
  add_space(10.0f);
  draw_label(fmt::format("Select your Assetto Corsa Rally folder (the directory containing {}).",
                         paks_folder_text(app.state.path_style)),
             INTRO_STYLE, wrap_width());
  add_space(8.0f);
  draw_label("LAST CHECKED: " + shown.searched, LAST_CHECKED_STYLE, wrap_width());
  add_space(18.0f);
  draw_game_not_found_buttons(app);
}

void draw_game_not_found_buttons(ManagerApp& app) {
  const ButtonStyle locate = with_min_height(BUTTON_PRIMARY, 38.0f);
  const ButtonStyle recheck = with_min_height(BUTTON_SECONDARY, 38.0f);
  // Both buttons are laid out and the row finished before either click is acted on, so
  // locate_game_folder or refresh runs after the row's layout is complete.
  Row row(38.0f);
  const bool locate_clicked = row_button(row, "LOCATE ACR FOLDER...", locate);
  const bool recheck_clicked = row_button(row, "RECHECK", recheck, 8.0f);
  row.finish();
  if (locate_clicked) app.locate_game_folder();
  if (recheck_clicked) app.refresh();
}

void draw_working_screen(const Screen::Working& shown) {
  draw_section_heading(shown.progress.title);
  add_space(14.0f);
  Frame card(WORKING_CARD);
  draw_working_progress(shown.progress);
}

void draw_working_progress(const WorkingProgress& progress) {
  take_full_width();
  // Draws one line per entry in steps, whatever their number, each followed by 8 points of space.
  for (std::uint64_t index = 0; index < progress.steps.size(); ++index) {
    draw_working_steps(index, progress, progress.steps[index]);
    add_space(8.0f);
  }
  add_space(12.0f);
  draw_progress_bar(progress.fraction);
  add_space(10.0f);
  draw_label(progress.status, WORKING_STATUS_STYLE, wrap_width());
  if (!progress.cancellable) return;
  add_space(16.0f);
  // A started job runs to its end: the button is shown when a progress asks for it, and its click
  // has nothing to stop.
  draw_styled_button("CANCEL", with_min_height(BUTTON_SECONDARY, 36.0f));
}

void draw_working_steps(std::uint64_t index, const WorkingProgress& progress, std::string_view text) {
  // The current step and every earlier one use the bold style; only later steps are muted.
  const TextStyle& style = index <= progress.step ? STEP_DONE_STYLE : STEP_PENDING_STYLE;
  const ImVec2 text_size = measure_text(text, style);
  // The row is as tall as the taller of the marker and the step text.
  Row row(std::max(STEP_MARKER, text_size.y));
  row.next_left({STEP_MARKER, STEP_MARKER});
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The Dummy reserves the marker square, which is then painted over that same rectangle.
  ImGui::Dummy({STEP_MARKER, STEP_MARKER});
  paint_step_marker(ImRect(min, min + ImVec2(STEP_MARKER, STEP_MARKER)), index, progress.step);
  row.next_left(text_size, 8.0f);
  draw_label(text, style);
  row.finish();
}

void draw_broken_pack_screen(const Screen::BrokenPack& shown, Screen& live_screen) {
  Frame card(REJECTION_CARD);
  draw_pack_rejected(shown, live_screen);
}

void draw_pack_rejected(const Screen::BrokenPack& shown, Screen& live_screen) {
  take_full_width();
  const BadgeColors error = badge_tone_colors(BadgeTone::Error);
  // The tampered flag chooses both the badge and the title text; otherwise the generic rejection
  // wording is used.
  draw_badge_pill(shown.tampered ? "SIGNATURE TAMPERED \xE2\x80\x94 INSTALL BLOCKED" : "PACK REJECTED", error);
  add_space(10.0f);
  draw_label(shown.tampered ? "CRYPTOGRAPHIC SIGNATURE FAILED \xE2\x80\x94 INSTALL BLOCKED"
                            : "THIS FILE CANNOT BE INSTALLED",
             CARD_TITLE_STYLE, wrap_width());
  add_space(6.0f);
  draw_label("File: " + shown.file_name, FILE_NAME_STYLE, wrap_width());
  add_space(10.0f);
  {
    Frame box(REASON_BOX);
    draw_rejection_reason(shown);
  }
  add_space(12.0f);
  draw_label("No files were written to your game folder. Re-download the .kdxstage file from the maker.",
             ADVICE_STYLE, wrap_width());
  add_space(16.0f);
  // Writes the live screen rather than the shown copy, so the copy stays valid for the rest of
  // this frame and the stage list appears afterwards.
  if (draw_styled_button("BACK TO STAGES", with_min_height(BUTTON_SECONDARY, 38.0f)).clicked)
    live_screen = Screen::Stages{};
}

void draw_rejection_reason(const Screen::BrokenPack& shown) {
  take_full_width();
  draw_label(shown.message, REASON_STYLE, wrap_width());
}

// This screen offers no button; the card is open until the function returns, which covers all of
// the text below.
void draw_integrity_check_failed_screen(const Screen::IntegrityCheckFailed& shown) {
  draw_section_heading("SELF-CHECK FAILED");
  add_space(14.0f);
  Frame card(REJECTION_CARD);
  take_full_width();
  draw_badge_pill("PROGRAM DATA DAMAGED \xE2\x80\x94 NOTHING CAN BE CHANGED", badge_tone_colors(BadgeTone::Error));
  add_space(10.0f);
  draw_label("KESTRELON CANNOT TRUST ITS OWN FILES", CARD_TITLE_STYLE, wrap_width());
  add_space(10.0f);
  {
    Frame box(REASON_BOX);
    take_full_width();
    draw_label(shown.message, REASON_STYLE, wrap_width());
  }
  add_space(12.0f);
  draw_label("The fonts, images, keys or tables built into this copy of Kestrelon are not the ones it was made "
             "with, so it could no longer tell a genuine stage pack from a forged one. It will not install, update "
             "or remove stages, and it has not changed your game folder.",
             ADVICE_STYLE, wrap_width());
  add_space(8.0f);
  draw_label("Download Kestrelon again from its maker and replace this copy. Close this window to quit.",
             STEP_DONE_STYLE, wrap_width());
}

}  // namespace kdx
