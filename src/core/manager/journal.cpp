#include "core/manager/journal.hpp"

#include <chrono>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/path_text.hpp"
#include "base/sibling.hpp"
#include "base/try.hpp"
#include "core/atomic_file.hpp"

namespace kdx {

namespace {

CoreError existing_journal(const std::filesystem::path& journal_path) {
  return CoreError::journal(fmt::format(
      "existing journal found at {}; run recover_journal() before starting a new transaction", path_to_utf8(journal_path)));
}

std::uint64_t seconds_since_1970() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() > 0 ? static_cast<std::uint64_t>(seconds.count()) : 0;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The first journal write: like every journal write it goes to a verified temporary first, but
// the rename refuses to replace a journal, so two transactions can never both begin.
CoreResult<void> write_first_journal(JournalTransaction& tx) {
  FileOps& ops = *tx.file_ops;
  auto text = KDX_TRY(serialize_journal_record(tx.record));
  auto temp = KDX_TRY(write_verified_sibling(ops, tx.journal_path, as_bytes(text), sha256_hex(text)));
  auto renamed = ops.rename_no_replace(temp, tx.journal_path);
  if (!renamed) {
    (void)ops.remove(temp);
    if (renamed.error() == std::errc::file_exists) return tl::unexpected(existing_journal(tx.journal_path));
    return tl::unexpected(CoreError::io_at(tx.journal_path, renamed.error()));
  }
  return sync_parent_folder(ops, tx.journal_path).map_error(io_error_at(tx.journal_path.parent_path()));
}

enum class FileGroup { Payload, Registry };

std::vector<TrackedFile>& files_of(JournalTransaction& tx, FileGroup group) {
  return group == FileGroup::Payload ? tx.record.staged_files : tx.record.registry_files;
}

// Appends the entry of a file about to be staged and writes the journal, so that no interruption
// can leave the temporary untracked. Returns the temporary's path.
CoreResult<std::filesystem::path> track_staged(JournalTransaction& tx, FileGroup group, JournalState state,
                                               const std::filesystem::path& target,
                                               std::optional<std::string> sha256) {
  tx.record.state = state;
  auto temp = temp_sibling_path(target);
  bool existed_before = KDX_TRY(tx.file_ops->exists(target).map_error(io_error_at(target)));
  files_of(tx, group).push_back(TrackedFile{temp, target, std::nullopt, std::move(sha256), existed_before});
  KDX_TRY(write_journal(tx));
  return temp;
}

CoreResult<std::filesystem::path> stage_into(JournalTransaction& tx, FileGroup group, JournalState state,
                                             const std::filesystem::path& source, const std::filesystem::path& target,
                                             std::optional<std::string_view> expected_sha256) {
  std::optional<std::string> expected;
  if (expected_sha256) expected = std::string(*expected_sha256);
  auto temp = KDX_TRY(track_staged(tx, group, state, target, std::move(expected)));
  auto digest = KDX_TRY(copy_verified(*tx.file_ops, source, temp, expected_sha256));
  files_of(tx, group).back().sha256 = std::move(digest);
  KDX_TRY(write_journal(tx));
  return temp;
}

CoreResult<std::filesystem::path> move_into(JournalTransaction& tx, FileGroup group, JournalState state,
                                            const std::filesystem::path& source, const std::filesystem::path& target,
                                            const std::string& sha256) {
  FileOps& ops = *tx.file_ops;
  // The journal already holds the digest the file keeps, so one write names it completely.
  auto temp = KDX_TRY(track_staged(tx, group, state, target, sha256));
  auto renamed = ops.rename(source, temp);
  if (!renamed && renamed.error() == std::errc::cross_device_link) {
    KDX_TRY(copy_verified(ops, source, temp, sha256));
    return temp;
  }
  if (!renamed) return tl::unexpected(CoreError::io_at(temp, renamed.error()));
  // The file's data was flushed before; now its new name must be on disk before the next journal write.
  KDX_TRY(sync_parent_folder(ops, temp).map_error(io_error_at(temp.parent_path())));
  KDX_TRY(sync_parent_folder(ops, source).map_error(io_error_at(source.parent_path())));
  return temp;
}

// Moves one staged file onto its target. Returns whether anything was renamed.
CoreResult<bool> swap_one(JournalTransaction& tx, TrackedFile& entry) {
  FileOps& ops = *tx.file_ops;
  bool renamed = false;
  // Only a target that a temporary is about to replace is moved aside: an entry swapped before has
  // nothing left to move in, and backing up its target would leave the target empty.
  if (entry.tmp_path && entry.existed_before && !entry.backup_path &&
      KDX_TRY(ops.exists(entry.final_path).map_error(io_error_at(entry.final_path)))) {
    // Name the backup in the journal before the target moves there, so a roll-back finds it.
    entry.backup_path = backup_sibling_path(entry.final_path);
    KDX_TRY(write_journal(tx));
    KDX_TRY(ops.rename(entry.final_path, *entry.backup_path).map_error(io_error_at(entry.final_path)));
    renamed = true;
  }
  if (auto temp = std::exchange(entry.tmp_path, std::nullopt)) {
    KDX_TRY(ops.rename(*temp, entry.final_path).map_error(io_error_at(entry.final_path)));
    renamed = true;
  }
  return renamed;
}

CoreResult<void> swap_group(JournalTransaction& tx, FileGroup group, JournalState during, JournalState after) {
  tx.record.state = during;
  KDX_TRY(write_journal(tx));
  for (TrackedFile& entry : files_of(tx, group)) {
    // The renames must be on disk before the next journal write describes what follows them.
    if (KDX_TRY(swap_one(tx, entry)))
      KDX_TRY(sync_parent_folder(*tx.file_ops, entry.final_path).map_error(io_error_at(entry.final_path.parent_path())));
  }
  tx.record.state = after;
  return write_journal(tx);
}

}  // namespace

CoreResult<JournalTransaction> begin_transaction(const std::filesystem::path& journal_path, JournalOperation operation,
                                                 std::string_view stage_id, FileOps& ops) {
  if (KDX_TRY(ops.exists(journal_path).map_error(io_error_at(journal_path))))
    return tl::unexpected(existing_journal(journal_path));
  std::uint64_t created_at = seconds_since_1970();
  JournalRecord record{"tx_" + unique_stamp(), operation, std::string(stage_id), JournalState::Preparing, {}, {},
                       created_at};
  JournalTransaction tx{journal_path, std::move(record), &ops};
  KDX_TRY(write_first_journal(tx));
  return tx;
}

CoreResult<JournalTransaction> begin_stage_transaction(const std::filesystem::path& journal_path,
                                                       JournalOperation operation, const StageManifest& manifest,
                                                       FileOps& ops) {
  return begin_transaction(journal_path, operation, manifest.stage_id, ops);
}

CoreResult<void> write_journal(JournalTransaction& tx) {
  auto text = KDX_TRY(serialize_journal_record(tx.record));
  KDX_TRY(write_file_atomic(*tx.file_ops, tx.journal_path, as_bytes(text)));
  return {};
}

CoreResult<std::filesystem::path> stage_file_into_journal(JournalTransaction& tx, const std::filesystem::path& source,
                                                          const std::filesystem::path& target,
                                                          std::optional<std::string_view> expected_sha256) {
  return stage_into(tx, FileGroup::Payload, JournalState::StagingFiles, source, target, expected_sha256);
}

CoreResult<std::filesystem::path> stage_registry_file_into_journal(JournalTransaction& tx,
                                                                   const std::filesystem::path& source,
                                                                   const std::filesystem::path& target,
                                                                   std::optional<std::string_view> expected_sha256) {
  return stage_into(tx, FileGroup::Registry, JournalState::RebuildingRegistry, source, target, expected_sha256);
}

CoreResult<std::filesystem::path> move_file_into_journal(JournalTransaction& tx, const std::filesystem::path& source,
                                                         const std::filesystem::path& target,
                                                         const std::string& sha256) {
  return move_into(tx, FileGroup::Payload, JournalState::StagingFiles, source, target, sha256);
}

CoreResult<std::filesystem::path> move_registry_file_into_journal(JournalTransaction& tx,
                                                                  const std::filesystem::path& source,
                                                                  const std::filesystem::path& target,
                                                                  const std::string& sha256) {
  return move_into(tx, FileGroup::Registry, JournalState::RebuildingRegistry, source, target, sha256);
}

CoreResult<void> swap_staged_files(JournalTransaction& tx) {
  return swap_group(tx, FileGroup::Payload, JournalState::SwappingFiles, JournalState::RebuildingRegistry);
}

CoreResult<void> swap_registry_files(JournalTransaction& tx) {
  return swap_group(tx, FileGroup::Registry, JournalState::SwappingRegistry, JournalState::SwappingRegistry);
}

CoreResult<std::vector<std::filesystem::path>> commit_transaction(JournalTransaction&& tx) {
  tx.record.state = JournalState::Committed;
  // write_journal syncs the file and its folder: the commit is on disk before any backup goes.
  KDX_TRY(write_journal(tx));
  FileOps& ops = *tx.file_ops;
  auto leftovers = delete_committed_leftovers(ops, tx.record);
  (void)ops.remove(tx.journal_path);
  (void)sync_parent_folder(ops, tx.journal_path);
  return std::move(leftovers.kept);
}

CommittedLeftovers delete_committed_leftovers(FileOps& ops, const JournalRecord& record) {
  CommittedLeftovers leftovers;
  std::set<std::filesystem::path> touched;
  for (const auto* files : {&record.staged_files, &record.registry_files}) {
    for (const auto& entry : *files) {
      for (const auto* leftover : {&entry.backup_path, &entry.tmp_path}) {
        if (!*leftover || !ops.exists(**leftover).value_or(false)) continue;
        ++leftovers.found;
        // The journal names the file as this transaction's own backup or temporary: it goes even
        // when it carries a read-only mark (the player's file that a backup replaced may).
        if (ops.remove_own(**leftover))
          touched.insert(entry.final_path.parent_path());
        else
          leftovers.kept.push_back(**leftover);
      }
    }
  }
  // The deletions reach the disk before the journal that names them goes.
  for (const auto& folder : touched) (void)ops.sync_folder(folder);
  return leftovers;
}

}  // namespace kdx
