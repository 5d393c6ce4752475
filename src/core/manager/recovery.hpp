#pragma once

#include <cstdint>
#include <filesystem>

#include "core/error.hpp"
#include "core/manager/file_ops.hpp"
#include "core/manager/journal_record.hpp"

namespace kdx {

// What one recovery did.
struct RecoveryReport {
  std::uint64_t leftovers_removed = 0;  // temporaries (and after a commit, backups) found and deleted
  std::uint64_t backups_restored = 0;   // backups moved back onto their targets
  std::uint64_t new_files_removed = 0;  // targets the transaction added, deleted
  bool journal_found = false;
  bool rolled_back = false;
  bool was_committed = false;

  bool operator==(const RecoveryReport&) const = default;
};

// The largest journal that is read: far above any journal a transaction writes (it names the
// files of one stage, whose manifest is at most 256 KiB, and a few records).
inline constexpr std::uint64_t kJournalMaxBytes = 16777216;

// Reads and parses the journal at `journal_path`, at most kJournalMaxBytes of it. Both the
// roll-back and the screen that offers it read the journal through here.
CoreResult<JournalRecord> read_journal_file(const std::filesystem::path& journal_path, FileOps& ops = real_file_ops());

// Ends the transaction that the journal at `journal_path` describes: an uncommitted one is rolled
// back (temporaries deleted, backups restored, added targets deleted), a committed one cleaned up;
// then the journal is deleted. No journal gives the empty report.
//
// The journal is outside input: before anything is touched, every path it names must lie inside
// `mods_dir` or the journal's own folder (the data folder), and temporaries and backups must be
// siblings of their target named by the ".kdx_tmp_" / ".kdx_bak_" pattern; otherwise recovery
// stops with CoreError::Journal and changes nothing. What a roll-back restored is synced before
// the journal goes.
CoreResult<RecoveryReport> recover_journal(const std::filesystem::path& journal_path,
                                           const std::filesystem::path& mods_dir, FileOps& ops = real_file_ops());

}  // namespace kdx
