/*
 * Takes one stage out, or rewrites the merged registry container, each under the data-folder lock
 * and after refusing while the game runs. Deletions and the container swap go through a journal
 * transaction, so recovery can undo a half-done change, and the staging folder is discarded only
 * after the commit succeeds. The two public entry points wrap the work in
 * catching_allocation_failure with CoreError::io as the error maker.
 */
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/allocation_failure.hpp"
#include "base/path_text.hpp"
#include "base/try.hpp"
#include "core/manager/journal_changes.hpp"
#include "core/manager/stage_operations.hpp"

namespace kdx {

namespace {

CoreResult<void> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so ec is set only when a
  // level cannot be made.
  std::filesystem::create_directories(folder, ec);
  if (ec) return tl::unexpected(CoreError::io_at(folder, ec));
  return {};
}

// The stage's container files, each checked to be a plain name in ~mods before anything happens.
CoreResult<std::vector<std::filesystem::path>> mod_file_paths(const InstallManager& manager,
                                                              const InstalledStageRecord& record) {
  std::vector<std::filesystem::path> paths;
  // The first name refused by record_mod_file_path aborts the removal before any transaction
  // opens, so a damaged record changes nothing on disk.
  for (const auto& name : record.mod_files) paths.push_back(KDX_TRY(record_mod_file_path(manager, name)));
  return paths;
}

// Deletes each path that exists through the journal, appending it to `removed`; gives whether any existed.
CoreResult<bool> delete_existing(JournalTransaction& tx, std::span<const std::filesystem::path> paths,
                                 std::vector<std::filesystem::path>& removed) {
  bool any = false;
  for (const auto& path : paths) {
    // A false result leaves the path out of `removed` and out of the returned flag, so only files
    // that existed are reported.
    if (!KDX_TRY(delete_through_journal(tx, path))) continue;
    removed.push_back(path);
    any = true;
  }
  return any;
}

// Both base names times three extensions gives six paths, so a deletion also catches a container
// left under the name not in use.
std::vector<std::filesystem::path> every_container_file(const InstallManager& manager) {
  std::vector<std::filesystem::path> paths;
  for (auto name : kRegistryContainerNames)
    for (auto& path : container_file_paths(manager.mods_dir, name)) paths.push_back(std::move(path));
  return paths;
}

// The rebuilt container staged and swapped in under an open transaction, the stale name's files
// deleted after it.
CoreResult<std::vector<std::filesystem::path>> swap_in_container(JournalTransaction& tx, const InstallManager& manager,
                                                                 const ContainerBuild& build) {
  auto targets = KDX_TRY(stage_registry_container(tx, manager, build));
  KDX_TRY(swap_registry_files(tx));
  // Runs only after the swap succeeded, so the stale name's files disappear once the new container
  // is in place; its result is not checked.
  remove_stale_registry_container(tx, manager, build.container_name);
  return targets;
}

CoreResult<RemovalOutcome> take_stage_out(const InstallManager& manager, std::string_view stage_id,
                                          std::span<const std::string> included_stems, const InstallServices& services) {
  auto lock = KDX_TRY(manager.lock_data_folder());
  KDX_TRY(refuse_while_running(manager, services));
  auto records = KDX_TRY(manager.load_installed_records());
  auto found = std::find_if(records.begin(), records.end(),
                            [&](const InstalledStageRecord& r) { return r.manifest.stage_id == stage_id; });
  if (found == records.end()) return tl::unexpected(CoreError::stage_not_installed(std::string(stage_id)));
  // Moved out before the erase so `records` then holds exactly the remaining stages, which the
  // rebuild merges and the outcome counts.
  InstalledStageRecord removed = std::move(*found);
  records.erase(found);
  auto stage_files = KDX_TRY(mod_file_paths(manager, removed));
  // Both data-folder paths are resolved before the transaction begins, so a refusal here leaves no
  // journal behind.
  auto record_path = KDX_TRY(manager.card_record_path(stage_id));
  auto sheet_path = KDX_TRY(manager.contact_sheet_path(stage_id));

  // remaining_stage_count is taken after the erase: with three stages installed, removing one
  // gives 2.
  RemovalOutcome outcome{std::string(stage_id), {}, records.size(), false};
  auto tx = KDX_TRY(begin_transaction(manager.journal_path(), JournalOperation::Remove, stage_id, *services.file_ops));
  // With no stage left nothing is built: the stage's files and all six container files are
  // deleted, and container_deleted is true when any container file existed.
  if (records.empty()) {
    KDX_TRY(delete_existing(tx, stage_files, outcome.removed_files));
    outcome.container_deleted = KDX_TRY(delete_existing(tx, every_container_file(manager), outcome.removed_files));
  } else {
    auto staging = KDX_TRY(fresh_staging_folder(manager));
    auto scan = KDX_TRY(scan_mods_folder(manager.mods_dir));
    auto build = plan_registry_container(scan, included_stems);
    // The container is built from the remaining records into the staging folder first, so the old
    // container stays live until the swap.
    KDX_TRY(build_registry_container(manager, services, build, records, staging));
    KDX_TRY(swap_in_container(tx, manager, build));
    // The stage's own files go only after the rebuilt container, which no longer lists them, has
    // been swapped in.
    KDX_TRY(delete_existing(tx, stage_files, outcome.removed_files));
  }
  // The record's deletion must succeed, but the contact sheet's result is ignored, so a missing or
  // stuck sheet does not abort the removal.
  KDX_TRY(delete_through_journal(tx, record_path));
  (void)delete_through_journal(tx, sheet_path);
  outcome.left_behind = KDX_TRY(commit_transaction(std::move(tx)));
  discard_staging_folder(manager);
  return outcome;
}

CoreResult<RegistryRebuildOutcome> rebuild_registry_files(const InstallManager& manager,
                                                          std::span<const std::string> included_stems,
                                                          const InstallServices& services) {
  auto lock = KDX_TRY(manager.lock_data_folder());
  KDX_TRY(refuse_while_running(manager, services));
  KDX_TRY(create_folders(manager.mods_dir));
  KDX_TRY(create_folders(manager.cards_dir()));
  auto records = KDX_TRY(manager.load_installed_records());
  auto scan = KDX_TRY(scan_mods_folder(manager.mods_dir));
  RegistryRebuildOutcome outcome;
  auto build = plan_registry_container(scan, included_stems);
  outcome.container_name = build.container_name;

  // With nothing to merge the container files are deleted directly, outside any journal, which is
  // why a pending journal refuses this path first.
  if (records.empty() && build.foreign.utoc_paths.empty()) {
    // Files a pending journal may still have to restore are left alone until recovery has run.
    if (KDX_TRY(services.file_ops->exists(manager.journal_path()).map_error(io_error_at(manager.journal_path()))))
      return tl::unexpected(CoreError::journal(
          fmt::format("existing journal found at {}; run recover_journal() before starting a new transaction",
                      path_to_utf8(manager.journal_path()))));
    // std::filesystem::remove reports no error for a missing path, so only real failures stop the
    // loop; a failure midway leaves the earlier files already deleted.
    for (const auto& path : every_container_file(manager)) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (ec) return tl::unexpected(CoreError::io_at(path, ec));
    }
    return outcome;
  }

  auto staging = KDX_TRY(fresh_staging_folder(manager));
  KDX_TRY(build_registry_container(manager, services, build, records, staging));
  // Unlike removal, the build runs before the transaction opens, so a failed build leaves no
  // journal to recover.
  auto tx = KDX_TRY(
      begin_transaction(manager.journal_path(), JournalOperation::Update, "kdx_registry", *services.file_ops));
  outcome.registry_files = KDX_TRY(swap_in_container(tx, manager, build));
  outcome.left_behind = KDX_TRY(commit_transaction(std::move(tx)));
  discard_staging_folder(manager);
  // Merge results are moved out of `build` only after the commit; on any earlier failure no
  // outcome is returned.
  outcome.included_stems = std::move(build.foreign.stems);
  outcome.merged_foreign_packs = std::move(build.built.foreign_report.merged_packs);
  outcome.merge_warnings = std::move(build.built.foreign_report.warnings);
  outcome.foreign_rows_added = build.built.foreign_report.rows_added;
  outcome.stage_count = records.size();
  return outcome;
}

}  // namespace

CoreResult<RemovalOutcome> remove_stage(const InstallManager& manager, std::string_view stage_id,
                                        std::span<const std::string> included_stems, const InstallServices& services) {
  return catching_allocation_failure([&] { return take_stage_out(manager, stage_id, included_stems, services); },
                                     CoreError::io);
}

CoreResult<RegistryRebuildOutcome> rebuild_merged_registry(const InstallManager& manager,
                                                           std::span<const std::string> included_stems,
                                                           const InstallServices& services) {
  return catching_allocation_failure([&] { return rebuild_registry_files(manager, included_stems, services); },
                                     CoreError::io);
}

}  // namespace kdx
