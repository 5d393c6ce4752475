#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_ops.hpp"
#include "core/manager/recovery.hpp"

namespace kdx::test {

// Every entry below some folders: "<root index>/<relative path>" -> the file's bytes, or "<folder>".
using TreeSnapshot = std::map<std::string, std::string>;

// Entries that a comparison leaves out, by file name.
using SnapshotFilter = std::function<bool(const std::string& file_name)>;

TreeSnapshot snapshot_trees(const std::vector<std::filesystem::path>& roots, const SnapshotFilter& ignore = {});

// Leftover temporaries of the journal's own atomic writes ("journal.json.kdx_tmp_..."): a write
// interrupted before its rename leaves one in the data folder, outside every journal.
bool is_journal_temporary(const std::string& file_name);
// The data folder's lock file, which the first operation creates and which never changes after.
bool is_lock_file(const std::string& file_name);
// Either of the two: what no transaction tracks in the data folder.
bool is_outside_transactions(const std::string& file_name);

// One transaction to interrupt at every file operation in turn.
struct CrashScenario {
  // Puts the folders in their state before the transaction (called before every run).
  std::function<void()> prepare;
  // Runs the transaction through `ops`; once the crash point is reached every operation fails,
  // and the transaction's own error is ignored.
  std::function<void(FileOps& ops)> transaction;
  // Recovery after the interruption, through the real file system.
  std::function<CoreResult<RecoveryReport>()> recover;
  // The folders whose content must come out exactly as before or as after.
  std::vector<std::filesystem::path> roots;
  SnapshotFilter ignore = is_outside_transactions;
};

struct CrashSummary {
  std::uint64_t operations = 0;   // file operations of an uninterrupted run
  std::uint64_t rolled_back = 0;  // crash points that recovered to the state before
  std::uint64_t committed = 0;    // crash points that recovered to the state after
};

// Runs the transaction once whole, then for k = 1 .. its number of operations: prepares, runs it
// crashing at operation k, recovers, and checks (with gtest) that the roots hold exactly the state
// before or the state after, that once a crash point gives "after" every later one does, and that
// a second recovery finds no journal.
CrashSummary run_crash_at_every_operation(const CrashScenario& scenario);

// Checks (with gtest) that the roots hold exactly one of the two states; gives true for "after".
bool expect_before_or_after(const TreeSnapshot& now, const TreeSnapshot& before, const TreeSnapshot& after,
                            const std::string& context);

}  // namespace kdx::test
