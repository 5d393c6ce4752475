/*
 * Tests back_up_legacy_files on a FakeGame. Legacy-named files are moved from the mods folder into
 * _legacy_backup under a ".bak" name, and the call returns each move as a source and target pair.
 * The fixture only writes files into the fake mods folder. The cases cover nothing to move,
 * several files including parked ones, repeated backups of one name, a backup folder on another
 * file system, and refusal while the game runs.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/manager/install_manager.hpp"
#include "support/files.hpp"
#include "support/game_fixture.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

class LegacyBackup : public ::testing::Test {
 protected:
  void add(const std::string& name, const std::string& content) { test::write_text_file(game.mods() / name, content); }
  std::filesystem::path backup() const { return game.mods() / "_legacy_backup"; }
  // The game-running check is off so that backups are never refused in these tests.
  test::FakeGame game{/*check_game_running=*/false};
};

TEST_F(LegacyBackup, NoLegacyFilesMovesNothingAndCreatesNoFolder) {
  // An own stage file is not legacy, so it is not moved.
  add("zz_kdx_r1_s1_P.pak", "x");
  auto moved = game.manager().back_up_legacy_files();
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_TRUE(moved->empty());
  // The backup folder is created only when something is actually moved.
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

// Moves come back sorted by path: .pak, then .ucas.kdx-off, then .utoc. The non-legacy pakchunk50
// file stays in place.
TEST_F(LegacyBackup, MovesEveryLegacyFileInPathOrderParkedOnesToo) {
  add("zz_tellune_registry_P.utoc", "utoc");
  add("zz_tellune_registry_P.pak", "pak");
  add("zz_tellune_registry_P.ucas.kdx-off", "ucas");
  add("pakchunk50-Car_P.pak", "car");
  auto moved = game.manager().back_up_legacy_files();
  ASSERT_TRUE(moved) << moved.error().message();
  const auto& mods = game.mods();
  EXPECT_EQ(*moved, (std::vector<PathMove>{
                        {mods / "zz_tellune_registry_P.pak", backup() / "zz_tellune_registry_P.pak.bak"},
                        {mods / "zz_tellune_registry_P.ucas.kdx-off", backup() / "zz_tellune_registry_P.ucas.kdx-off.bak"},
                        {mods / "zz_tellune_registry_P.utoc", backup() / "zz_tellune_registry_P.utoc.bak"},
                    }));
  EXPECT_EQ(test::read_text_file(backup() / "zz_tellune_registry_P.ucas.kdx-off.bak"), "ucas");
  EXPECT_FALSE(std::filesystem::exists(mods / "zz_tellune_registry_P.pak"));
  EXPECT_TRUE(std::filesystem::exists(mods / "pakchunk50-Car_P.pak"));
}

TEST_F(LegacyBackup, LaterBackupsOfOneNameTakeFreeNamesAndKeepTheEarlierOnes) {
  std::vector<std::filesystem::path> targets;
  // The same name is added and backed up three times, and each earlier backup must survive.
  for (const char* content : {"first", "second", "third"}) {
    add("ZZ_Tellune_S_VI5Morvaze_P.pak", content);
    auto moved = game.manager().back_up_legacy_files();
    ASSERT_TRUE(moved) << moved.error().message();
    ASSERT_EQ(moved->size(), 1u);
    targets.push_back(moved->front().second);
  }
  auto name = [](const std::filesystem::path& p) { return p.filename().string(); };
  // The first backup takes the plain ".bak" name because it is still free.
  EXPECT_EQ(name(targets[0]), "ZZ_Tellune_S_VI5Morvaze_P.pak.bak");
  // "<name>.<seconds>.bak", then, within the same second, a numbered name.
  EXPECT_TRUE(name(targets[1]).starts_with("ZZ_Tellune_S_VI5Morvaze_P.pak.")) << name(targets[1]);
  EXPECT_TRUE(name(targets[1]).ends_with(".bak"));
  // Even within one second each backup gets a distinct name.
  EXPECT_NE(targets[1], targets[2]);
  EXPECT_EQ(test::read_text_file(targets[0]), "first");
  EXPECT_EQ(test::read_text_file(targets[1]), "second");
  EXPECT_EQ(test::read_text_file(targets[2]), "third");
}

#ifndef _WIN32  // a second file system mounted at /dev/shm
TEST_F(LegacyBackup, AcrossFileSystemsTheFileIsCopiedVerifiedAndOnlyThenDeleted) {
  std::filesystem::path shm = "/dev/shm";
  struct stat here {}, there {};
  // Skips unless /dev/shm is on a different device (st_dev) from the mods folder.
  if (::stat(game.mods().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  test::TempDir other(shm);
  // The backup folder is a link onto the other file system, so the move there cannot be a plain
  // rename.
  std::filesystem::create_directory_symlink(other.path(), backup());
  // An existing backup of that name must not be overwritten, so the new copy takes another name.
  test::write_text_file(other / "zz_tellune_registry_P.pak.bak", "older");
  add("zz_tellune_registry_P.pak", "payload");
  auto moved = game.manager().back_up_legacy_files();
  ASSERT_TRUE(moved) << moved.error().message();
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ(test::read_text_file(moved->front().second), "payload");
  EXPECT_EQ(test::read_text_file(other / "zz_tellune_registry_P.pak.bak"), "older");
  EXPECT_FALSE(std::filesystem::exists(game.mods() / "zz_tellune_registry_P.pak"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(other.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary left behind
}
#endif

TEST(LegacyBackupWhileTheGameRuns, RefusedBeforeAnythingIsCreatedOrMoved) {
  test::FakeGame game(/*check_game_running=*/true);
  test::write_text_file(game.mods() / "zz_tellune_registry_P.pak", "x");
  auto running = game.start_game();
  ASSERT_TRUE(running);
  // Refused with a game_running error naming the file the test expects. Neither the backup folder
  // nor any move happens.
  auto refused = game.manager().back_up_legacy_files();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::game_running("pakchunk0-Windows.utoc"));
  EXPECT_FALSE(std::filesystem::exists(game.mods() / "_legacy_backup"));
  EXPECT_TRUE(std::filesystem::exists(game.mods() / "zz_tellune_registry_P.pak"));
}

}  // namespace
}  // namespace kdx
