/*
 * Snapshots folder trees and drives crash tests. A transaction runs once whole, then again
 * crashing at each file operation in turn. After each crash, recovery runs and the trees are
 * compared with the before and after snapshots. Entries are keyed by root index and relative path,
 * so equal names under different roots stay apart. The file-name predicates serve as a scenario's
 * default snapshot filter.
 */
#include "support/crash_harness.hpp"

#include <gtest/gtest.h>

#include "support/file_faults.hpp"
#include "support/files.hpp"

namespace kdx::test {

namespace {

// Lists names and sizes rather than contents, so failure messages stay readable for large files.
std::string describe(const TreeSnapshot& tree) {
  std::string out;
  for (const auto& [name, content] : tree) out += "  " + name + " (" + std::to_string(content.size()) + " bytes)\n";
  return out;
}

}  // namespace

bool is_journal_temporary(const std::string& file_name) { return file_name.starts_with("journal.json.kdx_tmp_"); }

bool is_lock_file(const std::string& file_name) { return file_name == "kestrelon.lock"; }

bool is_outside_transactions(const std::string& file_name) {
  return is_journal_temporary(file_name) || is_lock_file(file_name);
}

TreeSnapshot snapshot_trees(const std::vector<std::filesystem::path>& roots, const SnapshotFilter& ignore) {
  TreeSnapshot tree;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    std::error_code ec;
    // A missing root adds nothing, so a root the transaction creates appears only in the after
    // snapshot.
    if (!std::filesystem::exists(roots[i], ec)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(roots[i])) {
      // Only the entry's own file name is tested against the filter.
      if (ignore && ignore(entry.path().filename().string())) continue;
      auto name = std::to_string(i) + "/" + entry.path().lexically_relative(roots[i]).generic_string();
      // Folders are recorded as "<folder>", so an empty folder left behind or removed still
      // changes the snapshot.
      tree[name] = entry.is_directory() ? std::string("<folder>") : read_text_file(entry.path());
    }
  }
  return tree;
}

bool expect_before_or_after(const TreeSnapshot& now, const TreeSnapshot& before, const TreeSnapshot& after,
                            const std::string& context) {
  // After is tested first, so a tree equal to it counts as committed.
  if (now == after) return true;
  EXPECT_EQ(now, before) << context << "\nfound:\n"
                         << describe(now) << "before:\n"
                         << describe(before) << "after:\n"
                         << describe(after);
  return false;
}

CrashSummary run_crash_at_every_operation(const CrashScenario& scenario) {
  CrashSummary summary;
  scenario.prepare();
  const auto before = snapshot_trees(scenario.roots, scenario.ignore);
  CrashingFileOps whole;
  scenario.transaction(whole);
  summary.operations = whole.operations();
  const auto after = snapshot_trees(scenario.roots, scenario.ignore);
  EXPECT_NE(before, after) << "the transaction changed nothing";

  bool seen_after = false;
  // Crash points run from 1 to the whole run's count, so every operation is interrupted once.
  for (std::uint64_t k = 1; k <= summary.operations; ++k) {
    scenario.prepare();
    CrashingFileOps crashing(k);
    scenario.transaction(crashing);
    EXPECT_TRUE(crashing.crashed()) << "operation " << k;
    auto report = scenario.recover();
    EXPECT_TRUE(report) << "crash at operation " << k << ": " << report.error().message();
    bool is_after = expect_before_or_after(snapshot_trees(scenario.roots, scenario.ignore), before, after,
                                           "crash at operation " + std::to_string(k));
    // Once some crash point recovers to "after", every later one must too; recovery never goes
    // back past the commit.
    EXPECT_FALSE(seen_after && !is_after) << "crash at operation " << k << " went back to the state before";
    seen_after = seen_after || is_after;
    ++(is_after ? summary.committed : summary.rolled_back);
    // A second recovery must find no journal, so the first one cleared it.
    auto again = scenario.recover();
    EXPECT_TRUE(again && !again->journal_found) << "crash at operation " << k << ": a journal is left";
  }
  return summary;
}

}  // namespace kdx::test
