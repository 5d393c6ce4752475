/*
 * Checks how InstallManager derives its folders and per-stage file paths from a game root and a
 * data root, without touching the disk. It also checks which stage ids are refused before they can
 * name a file. The last test puts links in and under the staging folder, runs leftover cleanup and
 * a fresh staging folder, and checks that the player's folders stay intact. On systems that cannot
 * remove such links, it checks that the operation fails with an I/O error instead.
 */
#include "core/manager/install_manager.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/manager/journal_changes.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Every path is joined from the two roots alone, so a root that does not exist still yields all of
// them.
TEST(InstallManager, BuildsTheGameFoldersWithoutTouchingTheDisk) {
  // The third argument comes back as check_game_running, as the next checks show.
  auto m = InstallManager::for_game_root("/games/ACR", "/data/Kestrelon", true);
  EXPECT_EQ(m.paks_dir, std::filesystem::path("/games/ACR/acr/Content/Paks"));
  EXPECT_EQ(m.mods_dir, std::filesystem::path("/games/ACR/acr/Content/Paks/~mods"));
  EXPECT_EQ(m.data_dir, std::filesystem::path("/data/Kestrelon"));
  EXPECT_TRUE(m.check_game_running);
  // Building the manager creates nothing: the Paks folder it names is still absent afterwards.
  EXPECT_FALSE(std::filesystem::exists(m.paks_dir));
  EXPECT_EQ(m.journal_path(), std::filesystem::path("/data/Kestrelon/journal.json"));
  // The per-stage paths return a result that can fail, so a valid id is dereferenced here; both
  // files share the id as stem, and the contact sheet adds the "_contact_sheet.jpg" suffix.
  EXPECT_EQ(*m.card_record_path("alpha_1"), std::filesystem::path("/data/Kestrelon/kdx_cards/alpha_1.json"));
  EXPECT_EQ(*m.contact_sheet_path("alpha_1"),
            std::filesystem::path("/data/Kestrelon/kdx_cards/alpha_1_contact_sheet.jpg"));
}

// Ids are checked in order: length first, then the character set, then device names, so "" and 65
// characters both get the length message.
TEST(InstallManager, RefusesStageIdsThatWouldLeaveTheRecordsFolder) {
  auto m = InstallManager::for_game_root("/g", "/d", false);
  struct Case {
    std::string id;
    std::string message;
  };
  const Case cases[] = {
      {"", "invalid manifest: stage_id must be 1..=64 chars"},
      {std::string(65, 'a'), "invalid manifest: stage_id must be 1..=64 chars"},
      {"../../etc/passwd", "invalid manifest: stage_id '../../etc/passwd' must match [a-z0-9_]+"},
      {"a/b", "invalid manifest: stage_id 'a/b' must match [a-z0-9_]+"},
      {"Alpha", "invalid manifest: stage_id 'Alpha' must match [a-z0-9_]+"},
      // Windows would take "con.json" for the console.
      {"con", "invalid manifest: stage_id 'con' is a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
              "LPT1-LPT9) and cannot name a file"},
  };
  // The record path and the contact sheet path must refuse each id with the same message, so
  // neither can be built from a bad id.
  for (const auto& c : cases) {
    auto record = m.card_record_path(c.id);
    auto sheet = m.contact_sheet_path(c.id);
    ASSERT_FALSE(record) << c.id;
    ASSERT_FALSE(sheet) << c.id;
    EXPECT_EQ(record.error().message(), c.message);
    EXPECT_EQ(sheet.error().message(), c.message);
  }
  // 64 characters is the inclusive upper bound, one less than the refused case of 65.
  EXPECT_TRUE(m.card_record_path(std::string(64, 'z')));
}

// The staging folder is cleared at every start and replaced by every install, removal and
// rebuild. A link standing there, or inside it, to a folder of the player's is removed as a link:
// the folder it leads to keeps everything. (On Windows the standard library's remove_all walks
// into such links.)
TEST(StagingFolder, ItsLinksAreRemovedAndWhatTheyLeadToStays) {
  test::TempDir dir;
  auto scene = test::link_scene(dir.path());
  if (!scene) GTEST_SKIP() << "this system does not let the test make links";
  // Under data_link the staging folder is itself a link, and under data_inner it holds one, as the
  // two assertions below confirm.
  auto linked = InstallManager::for_game_root(dir / "game", scene->root / "data_link", false);
  auto holding = InstallManager::for_game_root(dir / "game", scene->root / "data_inner", false);
  ASSERT_EQ(is_link(linked.staging_dir()), true);
  ASSERT_EQ(is_link(holding.staging_dir() / "inner"), true);

  linked.discard_leftovers();
  auto fresh = fresh_staging_folder(holding);
  // The player's files must match the untouched set whether or not this system could remove the
  // links.
  EXPECT_EQ(test::player_files(*scene), test::untouched_player_files());
  // The scene reports whether links here can be removed as links; the expected outcome differs
  // between the two branches.
  if (scene->system_removes_links) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(linked.staging_dir())));
    ASSERT_TRUE(fresh) << fresh.error().message();
    EXPECT_EQ(is_link(holding.staging_dir()), false);
    EXPECT_TRUE(std::filesystem::is_empty(holding.staging_dir()));
  } else {
    // Refusing here means nothing was staged on top of a folder the player owns.
    ASSERT_FALSE(fresh) << "a link this system cannot remove ends the operation before anything is written";
    EXPECT_EQ(fresh.error().kind, CoreError::Kind::Io);
  }
}

}  // namespace
}  // namespace kdx
