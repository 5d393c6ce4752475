/*
 * Checks the path texts the app shows for each path style: ~mods entries, the legacy backup
 * folder, the Paks folder, where the game is searched for, volume names, and the separator of the
 * initial state's style.
 */
#include "app/state/path_texts.hpp"

#include <gtest/gtest.h>

#include "app/state/app_state.hpp"
#include "base/path_text.hpp"
#include "support/system_texts.hpp"

namespace kdx {
namespace {

// Windows texts use backslashes and name the Windows Registry. POSIX texts use slashes and name
// the Steam folders under the home folder.
TEST(PathTexts, EachStyleWritesItsOwnSeparatorAndSearchPlaces) {
  struct Case {
    PathStyle style;
    std::string mods_entry, backup_folder, paks_folder, searched, scanning;
  } cases[] = {
      {PathStyle::Windows, "~mods\\zz_a_P.pak", "~mods\\_legacy_backup\\", "acr\\Content\\Paks",
       "Windows Registry & Steam libraryfolders.vdf",
       "Scanning Windows Registry and Steam libraries for AppID 3917090."},
      {PathStyle::Posix, "~mods/zz_a_P.pak", "~mods/_legacy_backup/", "acr/Content/Paks",
       "Steam folders under the home folder & Steam libraryfolders.vdf",
       "Scanning the Steam folders under the home folder and Steam libraries for AppID 3917090."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mods_entry_text(c.style, "zz_a_P.pak"), c.mods_entry);
    EXPECT_EQ(legacy_backup_folder_text(c.style), c.backup_folder);
    EXPECT_EQ(paks_folder_text(c.style), c.paks_folder);
    EXPECT_EQ(game_search_text(c.style), c.searched);
    EXPECT_EQ(game_scan_text(c.style), c.scanning);
  }
}

// Windows volumes are shown as their root. On POSIX, "/" is shown as "system disk", any other root
// by its last name, and a trailing slash or non-ASCII UTF-8 name is kept whole.
TEST(PathTexts, AVolumeIsNamedAsThePlayerKnowsIt) {
  struct Case {
    PathStyle style;
    std::string root;
    std::string shown;
  } cases[] = {
      {PathStyle::Windows, "G:\\", "G:\\"},
      {PathStyle::Posix, "/", "system disk"},
      {PathStyle::Posix, "/home", "home"},
      {PathStyle::Posix, "/run/media/deck/SteamLibrary", "SteamLibrary"},
      {PathStyle::Posix, "/mnt/Spiele Sp\xC3\xA4ter/", "Spiele Sp\xC3\xA4ter"},
  };
  for (const Case& c : cases) EXPECT_EQ(volume_display_name(c.style, path_from_utf8(c.root)), c.shown) << c.root;
}

// The initial state takes the style of the system the tests run on.
TEST(PathTexts, TheWindowWritesPathsAsItsSystemDoes) {
  EXPECT_EQ(path_separator(AppState::initial().path_style), test::system_text("\\", "/")[0]);
}

}  // namespace
}  // namespace kdx
