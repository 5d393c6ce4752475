/*
 * Tests Steam game discovery. library_paths_from_vdf pulls library folders out of
 * libraryfolders.vdf text, and parse_app_manifest reads an app manifest's id, name, install folder
 * and build id. find_game_in_libraries walks the given Steam roots and the libraries they list, in
 * order. A candidate counts only if appmanifest_3917090.acf holds that same appid and a build id,
 * and its install folder stays inside steamapps/common and exists. locate_game_install gets its
 * roots from environment variables, and the fixtures build fake Steam trees in a temporary folder.
 */
#include "core/manager/game_discovery.hpp"

#include <gtest/gtest.h>

#include "support/fake_steam.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/testdata.hpp"

namespace kdx {
namespace {

using Paths = std::vector<std::filesystem::path>;

std::string steam_file(const std::string& relative) {
  return test::read_text_file(test::testdata_dir() / "steam" / relative);
}

TEST(SteamTestData, LibraryFoldersInOldAndNewFormats) {
  KDX_REQUIRE_TESTDATA("steam/GameFinder/libraryfolders-new.vdf");
  // Backslashed Windows paths come back unescaped, in the order the file lists them.
  EXPECT_EQ(library_paths_from_vdf(steam_file("GameFinder/libraryfolders-new.vdf")),
            (Paths{"F:\\SteamLibrary", "E:\\SteamLibrary"}));
  // The old format lists libraries under numbered keys, which are not read.
  EXPECT_EQ(library_paths_from_vdf(steam_file("GameFinder/libraryfolders-old.vdf")), Paths{});
  EXPECT_EQ(library_paths_from_vdf(steam_file("vdf-rs/libraryfolders.vdf")),
            (Paths{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}));
  EXPECT_EQ(library_paths_from_vdf(steam_file("jvmiert-config/libraryfolders.vdf")),
            (Paths{"C:\\Users\\Jeroen\\Desktop\\steamcmd"}));
  // Files that have no path keys, such as a single-library file or a Steam config file, give an
  // empty list rather than an error.
  EXPECT_EQ(library_paths_from_vdf(steam_file("steamlocate-rs/libraryfolder.vdf")), Paths{});
  EXPECT_EQ(library_paths_from_vdf(steam_file("GameFinder/config.vdf")), Paths{});
}

// An AppManifest holds appid, name, installdir and buildid in that order. One fixture shows that
// name and installdir can differ.
TEST(SteamTestData, AppManifestsGiveTheirFirstValues) {
  KDX_REQUIRE_TESTDATA("steam/steamlocate-rs/appmanifest_230410.acf");
  struct Case {
    const char* file;
    AppManifest manifest;
  };
  const Case cases[] = {
      {"GameFinder/appmanifest_8930.acf", {"8930", "Sid Meier's Civilization V", "Sid Meier's Civilization V", "4390913"}},
      {"steamlocate-rs/appmanifest_230410.acf", {"230410", "Warframe", "Warframe", "6988007"}},
      {"steamlocate-rs/appmanifest_2519830.acf", {"2519830", "Resonite", "Resonite", "12967476"}},
      {"steamlocate-rs/appmanifest_4000.acf", {"4000", "Garry's Mod", "GarrysMod", "12123796"}},
      {"steamlocate-rs/appmanifest_599140.acf", {"599140", "Graveyard Keeper", "Graveyard Keeper", "8559806"}},
      {"vdf-rs/app_manifest.vdf", {"896660", "Valheim Dedicated Server", "Valheim dedicated server", "6246034"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_app_manifest(steam_file(c.file)), c.manifest) << c.file;
}

// Keys match in any case and the first occurrence wins: "AppID" 1 beats "appid" 2, and "BuildId" 7
// beats "buildid" 8. A missing name becomes an empty string, but removing any one of appid,
// installdir or buildid makes parsing fail.
TEST(ParseAppManifest, FirstKeyWinsCaseInsensitivelyAndRequiredKeys) {
  auto m = parse_app_manifest("\"AppID\" \"1\"\n\"appid\" \"2\"\n\"INSTALLDIR\" \"d\"\n\"BuildId\" \"7\"\n\"buildid\" \"8\"\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (AppManifest{"1", "", "d", "7"}));
  EXPECT_FALSE(parse_app_manifest("\"appid\" \"1\"\n\"installdir\" \"d\"\n"));
  EXPECT_FALSE(parse_app_manifest("\"appid\" \"1\"\n\"buildid\" \"7\"\n"));
  EXPECT_FALSE(parse_app_manifest("\"installdir\" \"d\"\n\"buildid\" \"7\"\n"));
}

// A "PATH" key in any case is read. "/mnt/SteamLibrary/" counts as a repeat of the earlier path
// without the trailing slash and is dropped, and values under other keys such as "label" are
// ignored even when they look like paths.
TEST(LibraryPathsFromVdf, PathKeysInAnyCaseWithoutRepeats) {
  auto text = "\"libraryfolders\"\n{\n\"0\" { \n\"PATH\" \"/mnt/SteamLibrary\"\n}\n\"1\"\n{\n\"path\" \"/mnt/SteamLibrary/\"\n"
              "\"path\" \"/games\"\n\"label\" \"/not/a/path\"\n}\n}\n";
  EXPECT_EQ(library_paths_from_vdf(text), (Paths{"/mnt/SteamLibrary", "/games"}));
}

// root stands for the Steam install, while lib_a and lib_b are extra library folders, all inside a
// fresh temporary folder for each test.
class FakeSteam : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path root = dir / "steam";
  std::filesystem::path lib_a = dir / "lib_a";
  std::filesystem::path lib_b = dir / "lib_b";
};

TEST_F(FakeSteam, GameFoundInTheSecondLibraryWithItsPaths) {
  test::write_library_folders(root, {root, lib_a, lib_b});
  test::add_game_to_library(lib_b, "Assetto Corsa Rally", "777");
  // Only root is passed in, so lib_b can be reached only through the library list written into
  // root.
  auto game = find_game_in_libraries({root});
  ASSERT_TRUE(game);
  auto game_root = lib_b / "steamapps" / "common" / "Assetto Corsa Rally";
  EXPECT_EQ(game->library_dir, lib_b);
  EXPECT_EQ(game->game_root, game_root);
  // The mods and executable paths are built from the game root found, under acr/Content/Paks/~mods
  // and acr/Binaries/Win64.
  EXPECT_EQ(game->mods_dir, game_root / "acr" / "Content" / "Paks" / "~mods");
  EXPECT_EQ(game->exe_path, game_root / "acr" / "Binaries" / "Win64" / "acr.exe");
  EXPECT_EQ(game->build_id, "777");
}

TEST_F(FakeSteam, LibrariesThatDoNotQualifyArePassedOver) {
  test::write_library_folders(root, {lib_a, lib_b});
  // Another app under the game's manifest name.
  test::write_text_file(root / "steamapps" / "appmanifest_3917090.acf",
                        "\"appid\" \"39170900\"\n\"installdir\" \"x\"\n\"buildid\" \"1\"\n");
  std::filesystem::create_directories(root / "steamapps" / "common" / "x");
  // The game folder was deleted.
  test::add_game_to_library(lib_a, "ACR", "1", /*create_game_folder=*/false);
  test::add_game_to_library(lib_b, "ACR", "2");
  auto game = find_game_in_libraries({root});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->library_dir, lib_b);
}

// Without a buildid the manifest is rejected, even though its install folder exists.
TEST_F(FakeSteam, ManifestWithoutBuildIdIsPassedOverEvenWithItsFolder) {
  test::write_text_file(lib_a / "steamapps" / "appmanifest_3917090.acf", "\"appid\" \"3917090\"\n\"installdir\" \"ACR\"\n");
  std::filesystem::create_directories(lib_a / "steamapps" / "common" / "ACR");
  EXPECT_FALSE(find_game_in_libraries({lib_a}));
}

// Every installdir here points at steamapps/common itself ("", "."), at one of its parents, or at
// an absolute path. Doubled backslashes are the VDF-escaped form of a single one. All the targets
// exist, so only the containment rule can reject them.
TEST_F(FakeSteam, InstallDirThatLeavesTheCommonFolderDropsTheCandidate) {
  // Each of these names an existing folder outside steamapps/common.
  std::filesystem::create_directories(lib_a / "steamapps" / "common" / "sub");
  for (std::string installdir : std::vector<std::string>{"..", "../..", test::vdf_quoted_path(dir / "elsewhere"), "sub/../..",
                                                         ".", "", "sub\\\\..", "C:\\\\Windows"}) {
    std::filesystem::create_directories(dir / "elsewhere");
    test::add_game_to_library(lib_a, installdir, "1", /*create_game_folder=*/false);
    EXPECT_FALSE(find_game_in_libraries({lib_a})) << installdir;
  }
}

TEST_F(FakeSteam, UnreadableOrNonUtf8FilesOnlyRemoveTheirCandidate) {
  // The trailing 0xff byte makes the library file invalid UTF-8, so lib_b is never reached through
  // root. Since lib_a's own manifest is corrupted the same way, no candidate is left.
  test::write_text_file(root / "steamapps" / "libraryfolders.vdf", "\"path\" \"" + test::vdf_quoted_path(lib_b) + "\"\n\xff");
  test::add_game_to_library(lib_a, "ACR", "1");
  test::write_text_file(lib_a / "steamapps" / "appmanifest_3917090.acf", test::game_app_manifest("ACR") + "\xff");
  test::add_game_to_library(lib_b, "ACR", "2");
  EXPECT_FALSE(find_game_in_libraries({root, lib_a}));
  // An empty list of roots, or a root that does not exist, simply finds nothing.
  EXPECT_FALSE(find_game_in_libraries({}));
  EXPECT_FALSE(find_game_in_libraries({dir / "no steam here"}));
}

// root lists only lib_a, so the game in lib_a is found first. Once lib_a's game folder is removed,
// the second root's own game wins over lib_b, and lib_a is not searched a second time.
TEST_F(FakeSteam, RootsAndTheirLibrariesAreSearchedInOrderWithoutRepeats) {
  auto second_root = dir / "steam2";
  test::write_library_folders(root, {lib_a});
  test::write_library_folders(second_root, {lib_a, lib_b});
  test::add_game_to_library(second_root, "ACR", "root2");
  test::add_game_to_library(lib_b, "ACR", "b");
  test::add_game_to_library(lib_a, "ACR", "a");
  auto game = find_game_in_libraries({root, second_root});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->build_id, "a");
  std::filesystem::remove_all(lib_a / "steamapps" / "common");
  EXPECT_EQ(find_game_in_libraries({root, second_root})->build_id, "root2");
}

TEST_F(FakeSteam, LocateFindsTheGameThroughTheEnvironmentAcrossTwoLibraries) {
#ifdef _WIN32
  // The 32-bit program folder is searched before the plain one.
  test::ScopedEnv first_env("ProgramFiles(x86)", (dir / "x86").string());
  test::ScopedEnv second_env("ProgramFiles", (dir / "plain").string());
  const auto first_root = dir / "x86" / "Steam";
  const auto second_root = dir / "plain" / "Steam";
#else
  // ~/.steam/steam is searched before the XDG data folder.
  test::ScopedEnv first_env("HOME", (dir / "home").string());
  test::ScopedEnv second_env("XDG_DATA_HOME", (dir / "xdg").string());
  const auto first_root = dir / "home" / ".steam" / "steam";
  const auto second_root = dir / "xdg" / "Steam";
#endif
  // With the environment pointing into the empty temporary folder, no Steam install is found.
  EXPECT_FALSE(locate_game_install());

  // Steam in the later folder, its libraries on two drives; the game in the second.
  test::write_library_folders(second_root, {second_root, lib_a, lib_b});
  // lib_a holds only a different game with no folder, so the search has to go on to lib_b.
  test::add_game_to_library(lib_a, "OtherGame", "1", false);
  test::add_game_to_library(lib_b, "Assetto Corsa Rally", "20260101");
  auto game = locate_game_install();
  ASSERT_TRUE(game);
  EXPECT_EQ(game->library_dir, lib_b);
  EXPECT_EQ(game->build_id, "20260101");

  // The earlier folder comes first: its own library wins.
  test::write_library_folders(first_root, {lib_a});
  test::add_game_to_library(lib_a, "ACR", "5");
  EXPECT_EQ(locate_game_install()->library_dir, lib_a);
}

}  // namespace
}  // namespace kdx
