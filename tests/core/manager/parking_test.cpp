/*
 * Tests set_stage_parked, which disables a foreign pack by renaming each of its files in ~mods to
 * a .kdx-off name and enables it by renaming back. The fixture runs FakeGame with the running
 * check off. Each file written holds its own name, so reading a file after a rename shows where it
 * came from. Stems match ignoring case. The manager's own stage and registry containers, plain
 * foreign files and unknown stems are refused as not installed. An existing name at the
 * destination blocks the rename, and a running game blocks parking unless the manager's check is
 * off.
 */
#include <gtest/gtest.h>

#include "core/manager/install_manager.hpp"
#include "support/files.hpp"
#include "support/game_fixture.hpp"

namespace kdx {
namespace {

using Names = std::vector<std::string>;

// Sorted file names of a folder, so comparisons do not depend on directory iteration order.
Names listing(const std::filesystem::path& folder) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Parking : public ::testing::Test {
 protected:
  // The content is the file's own name, which lets a later read tell which file ended up under
  // which name.
  void add(const std::string& name) { test::write_text_file(game.mods() / name, name); }
  test::FakeGame game{/*check_game_running=*/false};
};

TEST_F(Parking, ParksEveryActiveFileInPathOrderThenReEnablesThem) {
  // The files are created in the order utoc, pak, ucas, but the moves below come back as pak,
  // ucas, utoc, sorted by path.
  for (const char* ext : {".utoc", ".pak", ".ucas"}) add(std::string("pakchunk99-MorvoRegistry_2_P") + ext);
  // The lowercase stem still finds the mixed-case files.
  auto parked = game.manager().set_stage_parked("pakchunk99-morvoregistry_2_p", true);
  ASSERT_TRUE(parked) << parked.error().message();
  const auto& mods = game.mods();
  EXPECT_EQ(*parked, (std::vector<PathMove>{
                         {mods / "pakchunk99-MorvoRegistry_2_P.pak", mods / "pakchunk99-MorvoRegistry_2_P.pak.kdx-off"},
                         {mods / "pakchunk99-MorvoRegistry_2_P.ucas", mods / "pakchunk99-MorvoRegistry_2_P.ucas.kdx-off"},
                         {mods / "pakchunk99-MorvoRegistry_2_P.utoc", mods / "pakchunk99-MorvoRegistry_2_P.utoc.kdx-off"},
                     }));
  EXPECT_EQ(test::read_text_file(mods / "pakchunk99-MorvoRegistry_2_P.pak.kdx-off"), "pakchunk99-MorvoRegistry_2_P.pak");

  // Parking an already parked pack finds no active file and succeeds with no moves.
  auto again = game.manager().set_stage_parked("pakchunk99-MorvoRegistry_2_P", true);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());

  // The uppercase stem enables the pack. All three suffixes are stripped, and the original names
  // come back.
  auto enabled = game.manager().set_stage_parked("PAKCHUNK99-MORVOREGISTRY_2_P", false);
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->size(), 3u);
  EXPECT_EQ(listing(mods), (Names{"pakchunk99-MorvoRegistry_2_P.pak", "pakchunk99-MorvoRegistry_2_P.ucas",
                                  "pakchunk99-MorvoRegistry_2_P.utoc"}));
}

TEST_F(Parking, ReEnableRemovesTheSuffixInAnyCase) {
  // Name and suffix are both uppercase. The suffix is removed whatever its case, and the rest of
  // the name is kept as written.
  add("X_REGISTRY.PAK.KDX-OFF");
  auto enabled = game.manager().set_stage_parked("x_registry", false);
  ASSERT_TRUE(enabled) << enabled.error().message();
  EXPECT_EQ(listing(game.mods()), (Names{"X_REGISTRY.PAK"}));
}

TEST_F(Parking, OnlyForeignPacksCanBeParked) {
  add("zz_kdx_r1_s1_P.pak");
  add("zz_kdx_registry_3_P.utoc");
  add("pakchunk50-Car_P.pak");  // foreign but neither registry, stage pack nor parked: no pack
  // "missing" has no file at all. Every stem gets the same stage_not_installed error.
  for (const char* stem : {"zz_kdx_r1_s1_P", "zz_kdx_registry_3_P", "pakchunk50-Car_P", "missing"}) {
    auto r = game.manager().set_stage_parked(stem, true);
    ASSERT_FALSE(r) << stem;
    EXPECT_EQ(r.error(), CoreError::stage_not_installed(stem));
  }
  // The refusals renamed nothing.
  EXPECT_EQ(listing(game.mods()), (Names{"pakchunk50-Car_P.pak", "zz_kdx_r1_s1_P.pak", "zz_kdx_registry_3_P.utoc"}));
}

// The pak already has a parked copy beside it. Parking fails with the message below instead of
// overwriting that copy, and both contents stay unchanged.
TEST_F(Parking, AParkedCopyBesideTheActiveFileIsNeverReplaced) {
  add("a_registry.pak");
  add("a_registry.pak.kdx-off");
  add("a_registry.utoc");
  auto r = game.manager().set_stage_parked("a_registry", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "I/O error: cannot rename 'a_registry.pak' to 'a_registry.pak.kdx-off': a file of that name already exists");
  EXPECT_EQ(test::read_text_file(game.mods() / "a_registry.pak"), "a_registry.pak");
  EXPECT_EQ(test::read_text_file(game.mods() / "a_registry.pak.kdx-off"), "a_registry.pak.kdx-off");

  // Enabling fails too, because the active a_registry.pak already sits at the name the parked copy
  // would take.
  auto enable = game.manager().set_stage_parked("a_registry", false);
  ASSERT_FALSE(enable);
  EXPECT_EQ(test::read_text_file(game.mods() / "a_registry.pak"), "a_registry.pak");
}

TEST(ParkingWhileTheGameRuns, RefusedWithTheSwitchOnAndDoneWithItOff) {
  test::FakeGame game(/*check_game_running=*/true);
  test::write_text_file(game.mods() / "zz_acrxs_registry_P.pak", "x");
  // start_game makes the fake game count as running. The error names the lock candidate found,
  // here the game's utoc.
  auto running = game.start_game();
  ASSERT_TRUE(running);
  auto refused = game.manager().set_stage_parked("zz_acrxs_registry_P", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::game_running("pakchunk0-Windows.utoc"));
  EXPECT_TRUE(std::filesystem::exists(game.mods() / "zz_acrxs_registry_P.pak"));

  // auto copies the manager, so switching the check off affects only this copy and leaves
  // game.manager() checking.
  auto off = game.manager();
  off.check_game_running = false;
  auto parked = off.set_stage_parked("zz_acrxs_registry_P", true);
  ASSERT_TRUE(parked);
  EXPECT_EQ(parked->size(), 1u);
}

}  // namespace
}  // namespace kdx
