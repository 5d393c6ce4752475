/*
 * Turns a pack file into the action preview screen, or into a refusal, broken-pack or
 * legacy-conflict screen instead. prepare_pack_preview first checks for damaged records. It then
 * verifies and previews the pack in a single call, and looks for legacy files in ~mods unless the
 * install migrates them itself. Finally it fills an ActionPlan from the manifest, the preview and
 * the installed row with the same stage id. set_title_and_label has to run after set_versions and
 * after the signature status is set, because it reads both.
 */
#include <fmt/format.h>

#include "app/damaged_records.hpp"
#include "app/plan_files.hpp"
#include "app/rejected_pack.hpp"
#include "app/stage_rows.hpp"
#include "app/state/manager_app.hpp"
#include "app/state/surface_label.hpp"
#include "app/version_text.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/manager/mods_scan.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/pack/entry_readers.hpp"
#include "core/records/build_number.hpp"

namespace kdx {

namespace {

// The declared size of the manifest file that lands in ~mods under the name of `target`; 0 when
// none does (the merged registry's files).
std::uint64_t declared_size(const StageManifest& manifest, const std::filesystem::path& target) {
  // Only the last path component is compared: a manifest path "a/b/x.pak" and a target
  // ".../~mods/x.pak" both give "x.pak". The first entry with that name wins, and a path without a
  // slash is compared whole.
  const std::string name = path_to_utf8(target.filename());
  for (const auto& entry : manifest.files) {
    std::string_view path = entry.path;
    auto slash = path.rfind('/');
    if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == name) return entry.size;
  }
  return 0;
}

// Deletions come first, then additions, then replacements. Deleted files show their size on disk;
// the others show the size the manifest declares.
std::vector<PlanFile> install_plan_files(const OperationPreview& preview, const StageManifest& manifest,
                                         PathStyle style) {
  std::vector<PlanFile> files;
  append_delete_lines(files, preview.files_to_delete, style);
  for (const auto& path : preview.files_to_add)
    files.push_back({"ADD", mods_display_path(path, style), declared_size(manifest, path)});
  for (const auto& path : preview.files_to_replace)
    files.push_back({"REPLACE", mods_display_path(path, style), declared_size(manifest, path)});
  return files;
}

VersionRelation relation_to_installed(const BuildNumber& pack_build, const StageRow& installed) {
  auto installed_build = parse_build_number(installed.build_number);
  // If the installed row's build number cannot be parsed, the pack counts as newer, so the plan
  // reads as an upgrade rather than a downgrade.
  if (!installed_build) return VersionRelation::Newer;
  auto order = compare_build_numbers(pack_build, *installed_build);
  if (order < 0) return VersionRelation::Older;
  if (order == 0) return VersionRelation::Same;
  return VersionRelation::Newer;
}

void set_title_and_label(ActionPlan& plan) {
  if (plan.legacy_migration) {
    plan.title = "MIGRATE & INSTALL STAGE";
    plan.action_label = "MIGRATE & INSTALL";
  } else {
    // Older and Same are checked before the operation, so an update to the same build is titled
    // REINSTALL STAGE, not UPDATE STAGE.
    if (plan.version_relation == VersionRelation::Older)
      plan.title = "DOWNGRADE STAGE";
    else if (plan.version_relation == VersionRelation::Same)
      plan.title = "REINSTALL STAGE";
    else if (plan.operation == JournalOperation::Update)
      plan.title = "UPDATE STAGE";
    else
      plan.title = "INSTALL STAGE";
    plan.action_label = plan.title;
  }
  // An unverified signature overrides every label above, the migration label included; the title
  // stays as already chosen.
  if (!signature_status_is_verified(plan.signature_status)) plan.action_label = "INSTALL UNVERIFIED STAGE";
}

// What the preview shows about the pack's version against the installed row.
void set_versions(ActionPlan& plan, const StageManifest& manifest, const StageRow* installed) {
  const std::string build = format_build_number(manifest.build_number);
  plan.version_short = format_version_short(manifest.display_label, build);
  plan.version_full = format_version_full(manifest.display_label, build);
  // With no installed row, the installed versions stay empty and the relation keeps whatever
  // ActionPlan starts with.
  if (!installed) return;
  plan.installed_version_short = format_version_short(installed->display_label, installed->build_number);
  plan.installed_version_full = format_version_full(installed->display_label, installed->build_number);
  plan.version_relation = relation_to_installed(manifest.build_number, *installed);
  // This is true only when going from a verified installed build to an unverified pack, never the
  // other way round.
  plan.signature_downgrade =
      signature_status_is_verified(installed->signature_status) && !signature_status_is_verified(plan.signature_status);
}

// The card, art approval and contact sheet the preview shows; a card or sheet that cannot be read
// is simply left out.
void set_stage_art(ActionPlan& plan, const std::filesystem::path& pack_path, const VerifiedPack& pack,
                   const std::optional<MenuCard>& card) {
  if (card) {
    plan.surface_label = surface_label(*card);
    if (!card->variants.empty()) plan.length_km = card->variants.front().length_km;
  }
  if (pack.menu_art_approval) {
    plan.art_approved_by = pack.menu_art_approval->approved_by;
    plan.art_approved_date = std::string(pack.menu_art_approval->approved_date());
  }
  if (!pack.has_contact_sheet) return;
  auto sheet = read_pack_contact_sheet(pack_path, pack.manifest);
  // The sheet is kept only when the read succeeds and yields a sheet; an error or an empty result
  // leaves the plan without one.
  if (sheet && *sheet) plan.contact_sheet_jpeg = SharedBytes(std::move(**sheet));
}

}  // namespace

void ManagerApp::prepare_pack_preview(std::filesystem::path pack_path) {
  // While a job runs, or when no game folder gives a manager, the request is dropped with no
  // notice and no screen change.
  if (job_running()) return;
  auto manager = install_manager();
  if (!manager) return;
  // Not the pack's fault: the list says which record file stops every install.
  if (auto refusal = damaged_records_refusal(*manager)) return refuse_preview(*refusal);
  // One call verifies the pack and previews its install: the pack is verified once.
  auto inspected = preview_install_verified(*manager, pack_path, services.install);
  if (!inspected) {
    const CoreError& error = inspected.error();
    // Another copy of the pack would fail the same way: the player has a folder or disk to mend.
    if (!is_pack_fault(error))
      return refuse_preview(
          fmt::format("Pack {} cannot be installed: {}", rejected_pack_file_name(pack_path), error.message()));
    // A fault of the pack itself shows the broken-pack screen; the third value says whether the
    // rejection counts as tampering.
    state.screen = Screen::BrokenPack{rejected_pack_file_name(pack_path), error.message(), is_tampered_rejection(error)};
    return;
  }
  const VerifiedPack& pack = inspected->pack;
  const OperationPreview& preview = inspected->preview;
  const StageManifest& manifest = pack.manifest;
  // A migrating install deals with legacy files itself. Otherwise any legacy file in ~mods stops
  // the preview here, and the pack and its label wait on the conflict screen. A scan that fails
  // lets the preview go on.
  if (!preview.legacy_migration) {
    auto scan = scan_mods_folder(manager->mods_dir);
    if (scan && !scan->legacy_files.empty()) {
      show_legacy_conflict(std::move(pack_path), fmt::format("{} ({})", manifest.stage_name, manifest.rally_name));
      return;
    }
  }

  ActionPlan plan;
  plan.stage_name = manifest.stage_name;
  plan.rally_name = manifest.rally_name;
  plan.maker_name = manifest.maker_name;
  plan.short_build_id = std::string(manifest.short_build_id());
  plan.files = install_plan_files(preview, manifest, state.path_style);
  plan.game_drive = state.game_drive;
  plan.stage_id = manifest.stage_id;
  plan.maker_url = manifest.maker_url;
  plan.signature_status = preview.signature_status;
  plan.sandbox_package_count = pack.audited_package_count;
  plan.bytes_needed = preview.bytes_needed;
  plan.bytes_free = preview.bytes_free;
  plan.queued_packs = pack_queue.size();
  plan.legacy_migration = preview.legacy_migration;
  plan.is_draft = pack.is_draft;
  plan.operation = preview.operation;
  set_versions(plan, manifest, find_installed_row(state.stage_rows, manifest.stage_id));
  set_title_and_label(plan);
  set_stage_art(plan, pack_path, pack, inspected->menu_card);
  // pack_path is moved only now, because set_stage_art above still reads it.
  plan.pack_path = std::move(pack_path);
  state.screen = Screen::ActionPreview{std::move(plan)};
}

void ManagerApp::refuse_preview(const std::string& notice) {
  // Clearing the queue means one refusal also stops every pack still queued, not only this one.
  pack_queue.clear();
  state.add_status_notice(notice);
  state.screen = Screen::Stages{};
  refresh();
}

void ManagerApp::show_legacy_conflict(std::optional<std::filesystem::path> pending_pack,
                                      std::optional<std::string> pending_label) {
  // Without a known ~mods folder, the current screen stays as it is.
  if (!state.mods_dir) return;
  std::vector<std::string> names;
  if (auto scan = scan_mods_folder(*state.mods_dir)) {
    for (const auto& path : scan->legacy_files) {
      std::string name = path_to_utf8(path.filename());
      // Empty names and names that are not valid UTF-8 are left out, so the list can hold fewer
      // names than there are legacy files.
      if (!name.empty() && is_valid_utf8(name)) names.push_back(std::move(name));
    }
  }
  state.screen =
      Screen::LegacyConflict{std::move(names), *state.mods_dir, std::move(pending_pack), std::move(pending_label)};
}

}  // namespace kdx
