/*
 * Handles stage-list actions: choosing a pack file or the game folder through the services'
 * dialogs, building the removal preview, applying foreign-pack clicks and closing a preview. Each
 * entry point returns early while a job runs, and most also under render_only, so a click never
 * starts work beside a running job. Dialog outcomes other than a choice pass through
 * dialog_notice, which turns a failure or an unavailable dialog into the status notice and leaves
 * a cancel silent. Settings changes are persisted before refresh() rebuilds the state.
 */
#include <fmt/format.h>

#include "app/damaged_records.hpp"
#include "app/dialog_texts.hpp"
#include "app/plan_files.hpp"
#include "app/stage_rows.hpp"
#include "app/state/manager_app.hpp"
#include "app/state/path_texts.hpp"
#include "base/path_text.hpp"
#include "core/manager/stage_operations.hpp"

namespace kdx {

namespace {

// The removal plan of an installed row: its files deleted, the merged registry's rebuilt.
ActionPlan removal_plan(const StageRow& row, const OperationPreview& preview, const AppState& state) {
  ActionPlan plan;
  plan.title = "REMOVE STAGE";
  plan.action_label = "REMOVE STAGE";
  plan.stage_name = row.stage_name;
  plan.rally_name = row.rally_name;
  plan.maker_name = row.maker_name;
  plan.version_full = row.build_number;
  plan.short_build_id = row.short_build_id;
  // Both version fields and installed_version_full carry the installed build, since a removal has
  // no incoming version to compare against.
  plan.version_short = row.build_number;
  append_delete_lines(plan.files, preview.files_to_delete, state.path_style);
  // Files the removal rewrites rather than deletes follow the delete lines, each as a REBUILD line
  // with 0 in its last field.
  for (const auto& path : preview.files_to_replace)
    plan.files.push_back({"REBUILD", mods_display_path(path, state.path_style), 0});
  plan.game_drive = state.game_drive;
  plan.stage_id = row.stage_id;
  plan.maker_url = row.maker_url;
  plan.installed_version_full = row.build_number;
  plan.surface_label = row.surface_label;
  plan.art_approved_by = row.art_approved_by;
  plan.art_approved_date = row.art_approved_date;
  plan.contact_sheet_jpeg = row.contact_sheet_jpeg;
  plan.signature_status = row.signature_status;
  plan.length_km = row.length_km;
  plan.bytes_needed = preview.bytes_needed;
  plan.bytes_free = preview.bytes_free;
  plan.is_draft = row.is_draft;
  plan.unverified_consent = true;
  plan.operation = JournalOperation::Remove;
  plan.version_relation = VersionRelation::Removal;
  return plan;
}

// What a dialog that did not choose anything leaves for the user to read: nothing after a cancel.
std::optional<std::string> dialog_notice(const DialogOutcome& outcome) {
  // A failed dialog reports its message with a prefix, while an unavailable one passes on its own
  // notice unchanged.
  if (const auto* failed = std::get_if<DialogFailed>(&outcome))
    return fmt::format("Could not open the dialog: {}", failed->message);
  if (const auto* unavailable = std::get_if<DialogUnavailable>(&outcome)) return unavailable->notice;
  return std::nullopt;
}

}  // namespace

void ManagerApp::pick_pack_file() {
  if (render_only || job_running()) return;
  auto outcome = services.choose_file(PACK_DIALOG_TITLE, PACK_FILE_FILTER);
  // A chosen file goes straight to the pack preview and the status notice is left as it was.
  if (auto* chosen = std::get_if<DialogChosen>(&outcome)) return prepare_pack_preview(std::move(chosen->path));
  if (auto notice = dialog_notice(outcome)) state.status_notice = std::move(notice);
}

void ManagerApp::locate_game_folder() {
  if (render_only || job_running()) return;
  auto outcome = services.choose_folder(GAME_FOLDER_DIALOG_TITLE);
  auto* chosen = std::get_if<DialogChosen>(&outcome);
  if (!chosen) {
    if (auto notice = dialog_notice(outcome)) state.status_notice = std::move(notice);
    return;
  }
  std::error_code ec;
  (void)std::filesystem::status(chosen->path / "acr" / "Content" / "Paks", ec);
  if (ec) {
    state.status_notice = fmt::format("Selected folder does not contain {}: {}", paks_folder_text(state.path_style),
                                      path_display_text(chosen->path));
    return;
  }
  // The new root is stored and persisted before refresh() runs, and the success notice is set
  // first so the refresh shows it.
  settings.game_root = std::move(chosen->path);
  persist_settings();
  state.status_notice = "Updated Assetto Corsa Rally folder.";
  refresh();
}

void ManagerApp::prepare_remove_preview(const std::string& stage_id) {
  if (job_running()) return;
  auto manager = install_manager();
  if (!manager) return;
  // Only a managed row matches, because find_installed_row skips the legacy row, so an id without
  // an installed record does nothing.
  const StageRow* row = find_installed_row(state.stage_rows, stage_id);
  if (!row) return;
  // The removal rebuilds the registry from every record: the player learns which file stops it.
  if (auto refusal = damaged_records_refusal(*manager)) return refuse_preview(*refusal);
  auto preview = preview_removal(*manager, stage_id, services.install);
  // A preview failure is shown through refuse_preview with the error's message, and the screen
  // stays as it was.
  if (!preview) return refuse_preview(fmt::format("Remove failed: {}", preview.error().message()));
  state.screen = Screen::ActionPreview{removal_plan(*row, *preview, state)};
}

bool ManagerApp::foreign_pack_controls_enabled() const { return !state.game_running && !job_running(); }

void ManagerApp::apply_foreign_pack_clicks(const ForeignPackClicks& clicks) {
  if (render_only || job_running()) return;
  if (clicks.include) {
    // The stem is kept at most once: any entry for it is removed first and added back only when
    // the click includes it.
    const auto& [stem, included] = *clicks.include;
    settings.remove_foreign_stem(stem);
    if (included) settings.included_foreign_stems.push_back(stem);
    persist_settings();
    // An include click ends the handling, so a park click in the same frame is not applied.
    return refresh();
  }
  // The flag may be older than the game: the probe is asked again before anything is renamed.
  if (!clicks.park || state.game_running || services.install.game_running()) return;
  auto manager = install_manager();
  if (!manager) return;
  const auto& [stem, park] = *clicks.park;
  // On success set_stage_parked yields the moved files, and their count goes into the notice.
  auto moved = manager->set_stage_parked(stem, park);
  if (moved) {
    // Parking also drops the stem from the included list; re-enabling leaves that list unchanged.
    if (park) {
      settings.remove_foreign_stem(stem);
      persist_settings();
    }
    state.status_notice = fmt::format("{} {} ({} file(s)). Click REBUILD REGISTRY to apply to ACR menus.",
                                      park ? "Parked (.kdx-off)" : "Re-enabled", stem, moved->size());
  } else {
    state.status_notice = fmt::format("Could not toggle {}: {}", stem, moved.error().message());
  }
  refresh();
}

void ManagerApp::close_preview() {
  // Closing a preview also drops any packs still queued and releases every art texture, so the
  // next preview uploads its art afresh.
  pack_queue.clear();
  state.screen = Screen::Stages{};
  drop_art_textures();
}

}  // namespace kdx
