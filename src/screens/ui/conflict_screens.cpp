/*
 * Draws the screens and the dialog that deal with conflicts found in the mods folder: a legacy
 * registry pack, an interrupted install transaction and foreign stage registries. Each screen
 * draws its text and a Row of buttons, then acts on the clicks in the same frame through
 * ManagerApp. Actions that change files are skipped when the app is render_only. The
 * foreign-registry dialog only records clicks in a ForeignPromptChoice.
 * apply_foreign_prompt_choice later consumes the app's pending prompt, either saving the stems as
 * included or parking them, then refreshes and resumes with the waiting pack's preview or a
 * registry rebuild.
 */
#include "screens/ui/conflict_screens.hpp"

#include <fmt/format.h>

#include "app/state/path_texts.hpp"
#include "base/text.hpp"
#include "core/manager/running_check.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/layout.hpp"
#include "screens/ui/opening.hpp"
#include "screens/ui/row.hpp"

namespace kdx {

namespace {

// Backs the legacy files up, then refreshes and previews the pack that waited, or tells why not.
void back_up_legacy(ManagerApp& app, std::optional<std::filesystem::path> pending_pack) {
  // Without a manager nothing happens, and no notice is shown.
  auto manager = app.install_manager();
  if (!manager) return;
  auto moved = manager->back_up_legacy_files();
  if (!moved) {
    // On failure the notice carries the error and the state is refreshed, but the waiting pack is
    // not previewed.
    app.state.status_notice = fmt::format("Legacy backup failed: {}", moved.error().message());
    return app.refresh();
  }
  app.state.status_notice = fmt::format("Backed up {} legacy file(s) to {}.", moved->size(),
                                        legacy_backup_folder_text(app.state.path_style));
  app.refresh();
  // The pack is previewed only after the refresh, so its preview sees the state without the legacy
  // files.
  if (pending_pack) app.prepare_pack_preview(std::move(*pending_pack));
}

// Rolls the interrupted transaction back unless the game runs, then clears what it left in the data
// folder; a failure is told as a notice.
void roll_back(ManagerApp& app) {
  auto manager = app.install_manager();
  if (!manager) return;
  // The game-running check runs first, and and_then runs the journal recovery only when that check
  // succeeds. map drops the recovery's value, so both steps yield the same empty result type.
  auto result = refuse_while_game_runs(*manager, app.services.install.game_running)
                    .and_then([&] { return manager->recover_pending_journal().map([](auto&&) {}); });
  // Leftovers are discarded only when both steps succeeded.
  if (result) manager->discard_leftovers(*app.services.install.file_ops);
  if (!result) app.state.status_notice = fmt::format("Roll back failed: {}", result.error().message());
  app.refresh();
}

void draw_legacy_file_list(const std::vector<std::string>& files, PathStyle style) {
  claim_full_width();
  if (files.empty()) {
    // When no file names are known, a wildcard entry in the warn colour is shown in their place.
    draw_label(mods_entry_text(style, "zz_tellune_registry_P.*"),
               {FontFamily::Monospace, 12.0f, badge_tone_colors(BadgeTone::Warn).text});
    return;
  }
  const TextStyle name_style{FontFamily::Monospace, 12.0f, COLOR_TEXT_STRONG};
  for (const std::string& file : files) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    draw_badge_pill("BACKUP", badge_tone_colors(BadgeTone::Warn));
    const float height = ImGui::GetItemRectSize().y;
    const std::string shown = mods_entry_text(style, file);
    // The name goes 6 points beyond the normal item spacing to the right of the badge.
    ImGui::SameLine(0.0f, 6.0f + ImGui::GetStyle().ItemSpacing.x);
    // The name is centred vertically on the badge's height.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x,
                                     ImFloor(origin.y + (height - measure_text(shown, name_style).y) * 0.5f)));
    draw_label(shown, name_style);
    // Returning to the line's origin and adding a dummy of the badge's height advances the cursor
    // by exactly one line, whatever the name's own height.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(0.0f, height));
    add_space(3.0f);
  }
}

void draw_legacy_conflict_buttons(std::string_view backup_label, ManagerApp& app, const Screen::LegacyConflict& conflict) {
  const bool can_back_up = !app.state.game_running && !app.job_running();
  // While the game or a job runs, the disabled style is not clickable, so row_button never reports
  // a click and no backup can start.
  const ButtonStyle backup = with_min_height(can_back_up ? BUTTON_PRIMARY : BUTTON_PRIMARY_DISABLED, 40.0f);
  const ButtonStyle secondary = with_min_height(BUTTON_SECONDARY, 38.0f);
  Row row(40.0f);
  const bool back_up = row_button(row, backup_label, backup);
  const bool open = row_button(row, "OPEN ~MODS FOLDER", secondary, 8.0f);
  const bool cancel = row_button(row, "CANCEL", secondary, 8.0f);
  row.finish();
  if (back_up && !app.render_only) back_up_legacy(app, conflict.pending_pack);
  if (open && !app.render_only) open_path(conflict.mods_dir, app_opener(app));
  // Unlike the other buttons, cancel acts even in render-only mode: it drops the queued packs and
  // returns to the stages screen.
  if (cancel) {
    app.pack_queue.clear();
    app.state.screen = Screen::Stages{};
  }
}

void draw_journal_recovery_buttons(ManagerApp& app) {
  const bool can_roll_back = !app.state.game_running && !app.job_running();
  Row row(38.0f);
  const bool roll = row_button(row, "ROLL BACK TO CLEAN STATE",
                               with_min_height(can_roll_back ? BUTTON_PRIMARY : BUTTON_PRIMARY_DISABLED, 38.0f));
  const bool recheck = row_button(row, "RECHECK", with_min_height(BUTTON_SECONDARY, 38.0f), 8.0f);
  row.finish();
  if (roll && !app.render_only) roll_back(app);
  if (recheck && !app.render_only) app.refresh();
}

// Appends the stems the settings do not hold yet, ignoring ASCII case, each once.
void include_stems(AppSettings& settings, const std::vector<std::string>& stems) {
  // Each stem is checked against the list as it grows, so a stem repeated in `stems` is appended
  // only once.
  for (const std::string& stem : stems) {
    const bool held = std::any_of(settings.included_foreign_stems.begin(), settings.included_foreign_stems.end(),
                                  [&](const std::string& included) { return eq_ignore_ascii_case(included, stem); });
    if (!held) settings.included_foreign_stems.push_back(stem);
  }
}

// Parks every stem; the first failure is told as a notice and stops the parking.
bool park_stems(ManagerApp& app, const std::vector<std::string>& stems) {
  auto manager = app.install_manager();
  // Without a manager this counts as success, so the caller carries on.
  if (!manager) return true;
  for (const std::string& stem : stems) {
    // Stems parked before a failure stay parked.
    auto moved = manager->set_stage_parked(stem, true);
    if (!moved) {
      app.state.status_notice = fmt::format("Could not toggle {}: {}", stem, moved.error().message());
      return false;
    }
  }
  return true;
}

}  // namespace

void draw_legacy_conflict(const Screen::LegacyConflict& conflict, ManagerApp& app) {
  claim_full_width();
  const float width = ImGui::GetContentRegionAvail().x;
  draw_badge_pill("LEGACY MOD DETECTED", badge_tone_colors(BadgeTone::Warn));
  add_space(10.0f);
  draw_label("Legacy Mod Detected in ~mods", {FontFamily::ArchivoBlack, 21.0f, COLOR_TEXT_STRONG}, width);
  add_space(8.0f);
  const std::string explanation =
      conflict.pending_label
          ? fmt::format("Your .kdxstage pack ({}) is valid and ready to install. However, an older single-stage "
                        "registry pack is still present in ~mods and would override Kestrelon's multi-stage menu.",
                        *conflict.pending_label)
          : std::string("An older single-stage registry pack is currently installed in ~mods. Moving it out of ~mods "
                        "allows Kestrelon to build a clean multi-stage menu registry.");
  draw_label(explanation, {FontFamily::Proportional, 13.5f, COLOR_TEXT}, width);
  add_space(14.0f);
  draw_label("CONFLICTING LEGACY FILES", {FontFamily::ArchivoExtraBold, 11.0f, COLOR_TEXT_MUTED});
  add_space(6.0f);
  {
    Frame box({COLOR_BG_DEEP, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 10.0f, 10.0f}});
    draw_legacy_file_list(conflict.legacy_files, app.state.path_style);
  }
  add_space(12.0f);
  draw_label(fmt::format("Files will be moved safely to {} (renamed with .bak so Assetto Corsa Rally will not load "
                         "them). Nothing is permanently deleted.",
                         legacy_backup_folder_text(app.state.path_style)),
             {FontFamily::Proportional, 12.5f, COLOR_TEXT_MUTED}, width);
  add_space(18.0f);
  // The label promises to continue only when a pack is waiting, because back_up_legacy previews
  // that pack afterwards.
  draw_legacy_conflict_buttons(conflict.pending_pack ? "BACKUP LEGACY FILES & CONTINUE" : "BACKUP LEGACY FILES", app,
                               conflict);
}

void draw_journal_recovery(const Screen::JournalRecovery& recovery, ManagerApp& app) {
  claim_full_width();
  draw_label(recovery.message, {FontFamily::Proportional, 13.5f, COLOR_TEXT}, ImGui::GetContentRegionAvail().x);
  add_space(16.0f);
  draw_journal_recovery_buttons(app);
}

void draw_foreign_registries_dialog(std::string_view joined_stems, ForeignPromptChoice& choice) {
  claim_full_width();
  const float width = ImGui::GetContentRegionAvail().x;
  draw_label("OTHER STAGE REGISTRIES DETECTED IN ~MODS",
             {FontFamily::ArchivoBlack, 12.5f, badge_tone_colors(BadgeTone::Info).text}, width);
  add_space(4.0f);
  draw_label(fmt::format("Include detected foreign stage pack(s) ({}) inside KDX's merged registry, or park them "
                         "non-destructively (.kdx-off)?",
                         joined_stems),
             {FontFamily::Proportional, 12.5f, COLOR_TEXT_STRONG}, width);
  add_space(10.0f);
  Row row(34.0f);
  // Each button only sets its flag; apply_foreign_prompt_choice does the acting.
  if (row_button(row, "INCLUDE FOREIGN & MERGE", with_min_height(BUTTON_PRIMARY, 34.0f))) choice.include = true;
  if (row_button(row, "PARK FOREIGN (.kdx-off) & CONTINUE", with_min_height(BUTTON_SECONDARY, 32.0f), 6.0f))
    choice.park = true;
  if (row_button(row, "CANCEL", with_min_height(BUTTON_SMALL, 32.0f), 6.0f)) choice.cancel = true;
  row.finish();
}

void apply_foreign_prompt_choice(ManagerApp& app, const ForeignPromptChoice& choice) {
  // With no prompt pending, the choice is ignored.
  if (!app.state.foreign_prompt) return;
  // Cancel alone closes the prompt; with no flag set, nothing changes.
  if (!choice.include && !choice.park) {
    if (choice.cancel) app.state.foreign_prompt.reset();
    return;
  }
  // While a job runs, an include or park click is dropped and the prompt stays open.
  if (app.job_running()) return;
  // The prompt is moved out and reset before acting, so it is gone even if parking fails.
  ForeignPrompt prompt = std::move(*app.state.foreign_prompt);
  app.state.foreign_prompt.reset();
  bool go_on = true;
  // Include wins when both include and park are set.
  if (choice.include) {
    include_stems(app.settings, prompt.stems);
    app.persist_settings();
  } else {
    go_on = park_stems(app, prompt.stems);
  }
  app.refresh();
  // A parking failure stops here, after the refresh: no pack is previewed and no rebuild starts.
  if (!go_on) return;
  // A waiting pack resumes with its preview; otherwise the registry is rebuilt.
  if (prompt.pending_pack)
    app.prepare_pack_preview(std::move(*prompt.pending_pack));
  else
    app.start_registry_rebuild();
}

}  // namespace kdx
