#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "base/try.hpp"
#include "core/manager/journal.hpp"
#include "support/crash_harness.hpp"
#include "support/files.hpp"
#include "support/game_folders.hpp"

namespace kdx {
namespace {

using test::write_text_file;

// ~mods before an update of stage alpha: its old payload, the old merged container, a foreign file.
void prepare_update(const test::GameFolders& g) {
  std::filesystem::remove_all(g.mods);
  std::filesystem::remove_all(g.data);
  write_text_file(g.mods / "alpha.pak", "old alpha pak");
  write_text_file(g.mods / "zz_reg.pak", "old registry pak");
  write_text_file(g.mods / "zz_reg.utoc", "old registry utoc");
  write_text_file(g.mods / "foreign.pak", "someone else's");
  write_text_file(g.data / "kdx_cards" / "alpha.json", "{}");
  for (auto name : {"alpha.pak", "alpha.utoc", "zz_reg.pak", "zz_reg.utoc", "zz_reg.ucas"})
    write_text_file(g.staging / name, std::string("new ") + name);
}

// The payload files then the three container files, as an install or update moves them in.
CoreResult<void> update_transaction(FileOps& ops, const test::GameFolders& g) {
  auto tx = KDX_TRY(begin_stage_transaction(g.journal, JournalOperation::Update, StageManifest{.stage_id = "alpha"}, ops));
  for (auto name : {"alpha.pak", "alpha.utoc"}) KDX_TRY(stage_file_into_journal(tx, g.staging / name, g.mods / name));
  KDX_TRY(swap_staged_files(tx));
  for (auto name : {"zz_reg.pak", "zz_reg.utoc", "zz_reg.ucas"})
    KDX_TRY(stage_registry_file_into_journal(tx, g.staging / name, g.mods / name));
  KDX_TRY(swap_registry_files(tx));
  KDX_TRY(commit_transaction(std::move(tx)));
  return {};
}

// ~mods before a removal that rebuilds the merged container without the stage.
void prepare_removal(const test::GameFolders& g) {
  std::filesystem::remove_all(g.mods);
  std::filesystem::remove_all(g.data);
  for (auto name : {"zz_reg.pak", "zz_reg.utoc", "zz_reg.ucas"}) {
    write_text_file(g.mods / name, std::string("old ") + name);
    write_text_file(g.staging / name, std::string("new ") + name);
  }
}

CoreResult<void> removal_transaction(FileOps& ops, const test::GameFolders& g) {
  auto tx = KDX_TRY(begin_transaction(g.journal, JournalOperation::Remove, "alpha", ops));
  for (auto name : {"zz_reg.pak", "zz_reg.utoc", "zz_reg.ucas"})
    KDX_TRY(stage_registry_file_into_journal(tx, g.staging / name, g.mods / name));
  KDX_TRY(swap_registry_files(tx));
  KDX_TRY(commit_transaction(std::move(tx)));
  return {};
}

test::CrashScenario scenario(const test::GameFolders& g, void (*prepare)(const test::GameFolders&),
                             CoreResult<void> (*transaction)(FileOps&, const test::GameFolders&)) {
  return test::CrashScenario{
      .prepare = [&g, prepare] { prepare(g); },
      .transaction = [&g, transaction](FileOps& ops) { (void)transaction(ops, g); },
      .recover = [&g] { return g.manager.recover_pending_journal(); },
      .roots = {g.mods, g.data},
  };
}

TEST(JournalCrash, AnUpdateInterruptedAtAnyOperationRecoversToBeforeOrAfter) {
  test::GameFolders g;
  auto summary = test::run_crash_at_every_operation(scenario(g, prepare_update, update_transaction));
  EXPECT_GT(summary.operations, 100u);
  EXPECT_GT(summary.rolled_back, 0u);
  EXPECT_GT(summary.committed, 0u);
}

TEST(JournalCrash, ARemovalInterruptedAtAnyOperationRecoversToBeforeOrAfter) {
  test::GameFolders g;
  auto summary = test::run_crash_at_every_operation(scenario(g, prepare_removal, removal_transaction));
  EXPECT_GT(summary.rolled_back, 0u);
  EXPECT_GT(summary.committed, 0u);
}

#ifndef _WIN32  // a child process forked and killed at random points
// Slows every operation a little so that a kill lands inside the transaction.
class SlowFileOps : public FileOps {
 protected:
  std::error_code before(FileOpKind, const std::filesystem::path&, const std::filesystem::path&) override {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return {};
  }
  bool flushes_to_disk() const override { return false; }
};

// Runs the update in a child process, killed with SIGKILL after `delay` unless it is none; true
// when the child was killed before it finished.
bool run_update_in_child(const test::GameFolders& g, std::optional<std::chrono::microseconds> delay) {
  pid_t child = ::fork();
  if (child == 0) {
    SlowFileOps slow;
    ::_exit(update_transaction(slow, g) ? 0 : 1);
  }
  EXPECT_GT(child, 0);
  if (delay) {
    std::this_thread::sleep_for(*delay);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  return WIFSIGNALED(status);
}

TEST(JournalCrash, AProcessKilledAtRandomPointsLosesNothing) {
  test::GameFolders g;
  prepare_update(g);
  auto before = test::snapshot_trees({g.mods, g.data}, test::is_outside_transactions);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(run_update_in_child(g, std::nullopt));
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  auto after = test::snapshot_trees({g.mods, g.data}, test::is_outside_transactions);

  std::random_device seed_source;
  const auto seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> pick(0, whole.count());
  int killed = 0;
  // A busy machine can make the first, timed run much slower than the later ones, so every kill
  // might land after its child finished; a few more runs then make sure some land inside.
  for (int run = 0; run < 20 || (killed == 0 && run < 60); ++run) {
    prepare_update(g);
    std::chrono::microseconds delay(pick(random));
    killed += run_update_in_child(g, delay);
    auto report = g.manager.recover_pending_journal();
    ASSERT_TRUE(report) << report.error().message();
    test::expect_before_or_after(test::snapshot_trees({g.mods, g.data}, test::is_outside_transactions), before, after,
                                 "seed " + std::to_string(seed) + ", killed after " +
                                     std::to_string(delay.count()) + " us");
  }
  EXPECT_GT(killed, 0);
}
#endif

}  // namespace
}  // namespace kdx
