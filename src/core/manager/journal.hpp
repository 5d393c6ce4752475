#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/file_ops.hpp"
#include "core/manager/journal_record.hpp"
#include "core/records/manifest.hpp"

namespace kdx {

// An open transaction: the journal's path and the record as the steps hold it in memory. Owned by
// the operation that began it; dropping it touches nothing, so the journal and every file it names
// stay on disk for recovery. Every step reaches the disk through `file_ops`.
struct JournalTransaction {
  std::filesystem::path journal_path;
  JournalRecord record;
  FileOps* file_ops = &real_file_ops();
};

// Begins a transaction by writing its first journal ("preparing", both lists empty). The first
// write never replaces a journal: when one exists, or appears while the first write is under
// way, the begin fails with CoreError::Journal "existing journal found at {}; run
// recover_journal() before starting a new transaction" and leaves it untouched.
CoreResult<JournalTransaction> begin_transaction(const std::filesystem::path& journal_path, JournalOperation operation,
                                                 std::string_view stage_id, FileOps& ops = real_file_ops());
CoreResult<JournalTransaction> begin_stage_transaction(const std::filesystem::path& journal_path,
                                                       JournalOperation operation, const StageManifest& manifest,
                                                       FileOps& ops = real_file_ops());

// Writes the whole record to the journal, atomically and durably.
CoreResult<void> write_journal(JournalTransaction& tx);

// Copies `source` beside `target` under a temporary name, verified against `expected_sha256`
// (any letter case; none checks the copy against itself). The journal names the temporary before
// the copy starts and holds the digest read back after it. Returns the temporary's path.
CoreResult<std::filesystem::path> stage_file_into_journal(JournalTransaction& tx, const std::filesystem::path& source,
                                                          const std::filesystem::path& target,
                                                          std::optional<std::string_view> expected_sha256 = std::nullopt);
// The same for the files of the merged registry container.
CoreResult<std::filesystem::path> stage_registry_file_into_journal(JournalTransaction& tx,
                                                                   const std::filesystem::path& source,
                                                                   const std::filesystem::path& target,
                                                                   std::optional<std::string_view> expected_sha256 = std::nullopt);

// Takes `source`, a file this process has flushed to disk and whose content hashes to `sha256`
// (lower-case hexadecimal), beside `target` under a temporary name, the way staging does but
// without copying: it is renamed there when both lie on one volume (and both folders synced), and
// only across volumes copied and verified against `sha256`. The journal names the temporary before
// it exists and holds `sha256`. Returns the temporary's path.
CoreResult<std::filesystem::path> move_file_into_journal(JournalTransaction& tx, const std::filesystem::path& source,
                                                         const std::filesystem::path& target,
                                                         const std::string& sha256);
// The same for the files of the merged registry container.
CoreResult<std::filesystem::path> move_registry_file_into_journal(JournalTransaction& tx,
                                                                  const std::filesystem::path& source,
                                                                  const std::filesystem::path& target,
                                                                  const std::string& sha256);

// Moves every staged file onto its target, keeping a replaced target under a backup name. The
// journal names each backup before the target is moved to it, and the folder is synced after each
// file, so an interruption anywhere inside the swap can still be rolled back.
CoreResult<void> swap_staged_files(JournalTransaction& tx);
CoreResult<void> swap_registry_files(JournalTransaction& tx);

// Makes the "committed" journal durable, then deletes the backups, the remaining temporaries and
// the journal. Those deletions never fail the commit: it returns the backups and temporaries that
// could not be deleted, for the operation's result to name.
CoreResult<std::vector<std::filesystem::path>> commit_transaction(JournalTransaction&& tx);

// What the clean-up after a commit found.
struct CommittedLeftovers {
  std::uint64_t found = 0;                  // backups and temporaries that still existed
  std::vector<std::filesystem::path> kept;  // those of them that could not be deleted
};

// The clean-up after a commit: deletes every backup and temporary that the record names and that
// still exists, read-only ones included (FileOps::remove_own), and syncs the folders it changed.
CommittedLeftovers delete_committed_leftovers(FileOps& ops, const JournalRecord& record);

}  // namespace kdx
