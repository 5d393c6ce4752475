/*
 * Carries out the file changes of an install, update or removal through an open
 * JournalTransaction: a deletion becomes a rename to a backup sibling, and staged bytes and
 * rebuilt container files join the record's registry list, each named in the journal before the
 * disk changes. The staging folder is emptied and recreated before a build and removed afterwards.
 * The container plan fixes one name that the build, the staging of its three files and the removal
 * of the other name's files all use. Most disk steps go through the transaction's FileOps; the
 * staging folder helpers and write_file_atomic do not.
 */
#include "core/manager/journal_changes.hpp"

#include <system_error>

#include "base/file.hpp"
#include "base/sibling.hpp"
#include "base/try.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/running_check.hpp"

namespace kdx {

CoreResult<bool> delete_through_journal(JournalTransaction& tx, const std::filesystem::path& path) {
  FileOps& ops = *tx.file_ops;
  // A failing existence check is an error at the path, not a false.
  if (!KDX_TRY(ops.exists(path).map_error(io_error_at(path)))) return false;
  auto backup = backup_sibling_path(path);
  // The entry has a backup but no temporary or digest, and existed_before is true, so a roll-back
  // moves the backup back onto the path and the commit deletes it.
  tx.record.registry_files.push_back(TrackedFile{std::nullopt, path, backup, std::nullopt, true});
  // The journal names the backup before the file moves there, so a roll-back always finds it.
  KDX_TRY(write_journal(tx));
  KDX_TRY(ops.rename(path, backup).map_error(io_error_at(path)));
  // Syncing the parent makes the rename durable before the caller goes on.
  KDX_TRY(sync_parent_folder(ops, path).map_error(io_error_at(path.parent_path())));
  return true;
}

CoreResult<void> stage_bytes_into_journal(JournalTransaction& tx, const std::filesystem::path& staging,
                                          const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  // The staged copy takes the target's file name inside staging: a target "~mods/x.pak" is written
  // as "staging/x.pak".
  auto source = staging / target.filename();
  // The digest of the written bytes is what a copy across volumes is checked against.
  auto digest = KDX_TRY(write_file_atomic(source, bytes));
  KDX_TRY(move_registry_file_into_journal(tx, source, target, digest));
  return {};
}

CoreResult<std::filesystem::path> fresh_staging_folder(const InstallManager& manager) {
  auto staging = manager.staging_dir();
  // Emptying first keeps files left by an earlier build out of the new one.
  KDX_TRY(remove_tree(staging).map_error(io_error_at(staging)));
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing it.
  std::filesystem::create_directories(staging, ec);
  if (ec) return tl::unexpected(CoreError::io_at(staging, ec));
  return staging;
}

void discard_staging_folder(const InstallManager& manager) { (void)remove_tree(manager.staging_dir()); }

ContainerBuild plan_registry_container(const ModsScan& scan, std::span<const std::string> included_stems) {
  ContainerBuild build;
  build.foreign = collect_included_foreign_packs(scan, included_stems);
  build.container_name = choose_registry_container_name(scan, build.foreign.stems);
  return build;
}

CoreResult<void> build_registry_container(const InstallManager& manager, const InstallServices& services,
                                          ContainerBuild& build, std::span<const InstalledStageRecord> records,
                                          const std::filesystem::path& staging) {
  build.built = KDX_TRY(services.build_container(manager, records, build.foreign, staging, build.container_name));
  return {};
}

CoreResult<std::vector<std::filesystem::path>> stage_registry_container(JournalTransaction& tx,
                                                                        const InstallManager& manager,
                                                                        const ContainerBuild& build) {
  FileOps& ops = *tx.file_ops;
  auto targets = container_file_paths(manager.mods_dir, build.container_name);
  // Listed as pak, utoc, ucas, the order in which container_file_paths gives the targets, so index
  // i pairs each source with its target.
  const std::filesystem::path* sources[] = {&build.built.pak_path, &build.built.utoc_path, &build.built.ucas_path};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The registry engine leaves its files unflushed and unhashed: both before they move.
    auto hashed = KDX_TRY(hash_file_sha256(ops, *sources[i]));
    // The move may be a plain rename, so the content must be flushed here; no later copy would
    // flush it.
    KDX_TRY(ops.sync_file(*sources[i]).map_error(io_error_at(*sources[i])));
    KDX_TRY(move_registry_file_into_journal(tx, *sources[i], targets[i], hashed.sha256));
  }
  return targets;
}

void remove_stale_registry_container(JournalTransaction& tx, const InstallManager& manager, std::string_view chosen) {
  // Each deletion's result is dropped, so a file that cannot be moved aside stays and the loop
  // goes on.
  for (const auto& path : container_file_paths(manager.mods_dir, other_registry_container_name(chosen)))
    (void)delete_through_journal(tx, path);
}

CoreResult<void> refuse_while_running(const InstallManager& manager, const InstallServices& services) {
  return refuse_while_game_runs(manager, services.game_running);
}

}  // namespace kdx
