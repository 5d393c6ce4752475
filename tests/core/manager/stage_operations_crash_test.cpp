/*
 * Runs install, update, removal and rebuild under a crash harness that stops each run at one file
 * operation after another, then calls journal recovery and compares ~mods and the cards folder
 * with the states before and after. Each crash_everywhere call saves the game and data folders
 * once, and every run starts by putting them back, so all runs begin from the same state. The
 * services use the harness's file operations only during the run itself. Between calls, the tests
 * set up their starting state with real operations.
 */
#include <gtest/gtest.h>

#include <functional>

#include "stage_operations_fixture.hpp"
#include "support/crash_harness.hpp"

namespace kdx {
namespace {

// Interrupts each operation at every file operation it makes and checks that recovery gives
// exactly the state before or after, in ~mods and in the records.
class StageOperationsCrashTest : public ::testing::Test, protected test::StageOperationsFixture {
 protected:
  // Keeps the game and data folders as they are now, to be put back before every run.
  void keep_state() {
    // Any earlier copy is removed first, since a second call in the same test would otherwise copy
    // onto the files the first call saved.
    std::filesystem::remove_all(saved_.path() / "game");
    std::filesystem::remove_all(saved_.path() / "data");
    std::filesystem::copy(g.root.path() / "game", saved_.path() / "game", std::filesystem::copy_options::recursive);
    std::filesystem::copy(g.data, saved_.path() / "data", std::filesystem::copy_options::recursive);
  }
  void restore_state() {
    std::filesystem::remove_all(g.root.path() / "game");
    std::filesystem::remove_all(g.data);
    std::filesystem::copy(saved_.path() / "game", g.root.path() / "game", std::filesystem::copy_options::recursive);
    std::filesystem::copy(saved_.path() / "data", g.data, std::filesystem::copy_options::recursive);
  }

  template <typename Operation>
  test::CrashSummary crash_everywhere(Operation operation) {
    keep_state();
    test::CrashScenario scenario{
        .prepare = [this] { restore_state(); },
        .transaction =
            [this, operation](FileOps& ops) {
              // The harness's operations are used for this run only; setting the real ones back
              // afterwards lets the test's own installs between calls touch real files.
              services.file_ops = &ops;
              (void)operation();
              services.file_ops = &real_file_ops();
            },
        .recover = [this] { return g.manager.recover_pending_journal(); },
        .roots = {g.mods, g.manager.cards_dir()},
    };
    auto summary = test::run_crash_at_every_operation(scenario);
    // Both counts above zero show the interruptions fell on both sides of the point where the
    // operation takes effect, so both outcomes were checked.
    EXPECT_GT(summary.rolled_back, 0u);
    EXPECT_GT(summary.committed, 0u);
    return summary;
  }

  void SetUp() override { std::filesystem::create_directories(g.manager.cards_dir()); }

  test::TempDir saved_;
};

TEST_F(StageOperationsCrashTest, AnInstallWithLegacyMigrationAndContactSheet) {
  test::write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy");
  test::write_text_file(g.mods / "zz_kdx_registry_3_P.utoc", "stale container");
  auto path = pack("s", [](test::TestPack& p) {
    p.add_art_approval();
    p.edit_manifest = [](StageManifest& m) { m.legacy_replaces = std::vector<std::string>{"ZZ_Tellune_Registry_P"}; };
  });
  crash_everywhere([&] { return install(path); });
}

TEST_F(StageOperationsCrashTest, AnUpdateThatDropsTheContactSheet) {
  auto with_sheet = pack("s", [](test::TestPack& p) { p.add_art_approval(); });
  ASSERT_TRUE(install(with_sheet));
  ASSERT_TRUE(std::filesystem::exists(*g.manager.contact_sheet_path("s")));
  auto path = pack("s");
  crash_everywhere([&] { return install(path); });
}

TEST_F(StageOperationsCrashTest, ARemovalWithStagesLeftAndTheRemovalOfTheLast) {
  ASSERT_TRUE(install(pack("s", [](test::TestPack& p) { p.add_art_approval(); })));
  ASSERT_TRUE(install(pack("t")));
  crash_everywhere([&] { return remove("s"); });
  // Puts back the two-stage state saved before the crash runs, whatever the last run left, then
  // removes "s" for real so the next runs remove the last stage.
  restore_state();
  ASSERT_TRUE(remove("s"));
  crash_everywhere([&] { return remove("t"); });
}

TEST_F(StageOperationsCrashTest, AnUpdateWhoseFileNamesChange) {
  ASSERT_TRUE(install(pack("tellune", "vi5", {})));
  test::write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy");
  auto path = legacy_stem_pack(7);
  crash_everywhere([&] { return install(path); });
}

TEST_F(StageOperationsCrashTest, ARebuild) {
  ASSERT_TRUE(install(pack("s")));
  test::write_text_file(g.mods / "zz_kdx_registry_3_P.pak", "stale container");
  crash_everywhere([&] { return rebuild(); });
}

// The same over the registry engine itself, merging into the synthetic stock container.
class RegistryEngineCrashTest : public StageOperationsCrashTest {
 protected:
  void SetUp() override {
    StageOperationsCrashTest::SetUp();
    // Runs after the base SetUp has made the cards folder, then switches to the real container
    // builder and writes the stock container it merges into.
    use_registry_engine();
  }
};

TEST_F(RegistryEngineCrashTest, AnInstallARemovalAndARebuild) {
  ASSERT_TRUE(install(mergeable_pack("s")));
  auto second = mergeable_pack("t");
  crash_everywhere([&] { return install(second); });
  restore_state();
  ASSERT_TRUE(install(second));
  crash_everywhere([&] { return remove("s"); });
  restore_state();
  test::write_text_file(g.mods / "zz_kdx_registry_3_P.pak", "stale container");
  crash_everywhere([&] { return rebuild(); });
}

}  // namespace
}  // namespace kdx
