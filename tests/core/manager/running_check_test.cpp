/*
 * Tests the check for a running game. is_game_running locates the game through Steam, and
 * is_game_exe_locked takes a GameInstall. Both look for three lock candidates: the launcher exe,
 * the shipping exe and pakchunk0-Windows.utoc. Each returns the name of the one found, or nullopt.
 * The fixture builds a fake Steam root and library holding the game and writes all three files. On
 * Linux the checks read a fake /proc folder, where a process holds a file through a link under its
 * fd folder or names an exe in its cmdline. The last tests start real child processes and poll
 * until the check sees them.
 */
#include "core/manager/running_check.hpp"

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/fake_steam.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using namespace std::string_literals;

// A game installed in a fake Steam library of a fake Steam root, with its three lock candidates.
class InstalledGame : public ::testing::Test {
 protected:
  // The library listing and the game entry must exist before locate_game_install can find the
  // game. The candidates are written after it, at the paths it returned.
  InstalledGame() {
    test::write_library_folders(steam.path(), {dir / "library"});
    test::add_game_to_library(dir / "library", "ACR");
    game = *locate_game_install();
    test::write_text_file(game.exe_path, "launcher");
    test::write_text_file(shipping(), "game");
    test::write_text_file(utoc(), "container");
  }
  std::filesystem::path shipping() const { return game.exe_path.parent_path() / "acr-Win64-Shipping.exe"; }
  std::filesystem::path utoc() const { return game.game_root / "acr" / "Content" / "Paks" / "pakchunk0-Windows.utoc"; }
  // Links fd "9" of the fake process to the file, which the check reads as that process holding
  // the file open.
  void hold_open(const std::string& pid, const std::filesystem::path& file) {
    std::filesystem::create_directories(proc / pid / "fd");
    std::filesystem::create_symlink(file, proc / pid / "fd" / "9");
  }

  test::TempDir dir;
  test::FakeSteamRoot steam{dir / "home"};
  std::filesystem::path proc = dir / "proc";
  GameInstall game;
};

#ifndef _WIN32  // Linux's process table: a fake /proc, and a real child found by its name
TEST_F(InstalledGame, FakeProcessTable) {
  std::filesystem::create_directories(proc);
  // An empty process table and a cmdline naming another program both count as not running.
  EXPECT_EQ(is_game_running(proc), std::nullopt);
  test::write_text_file(proc / "10" / "cmdline", "/usr/bin/steam\0-silent"s);
  EXPECT_EQ(is_game_running(proc), std::nullopt);

  hold_open("20", utoc());
  EXPECT_EQ(is_game_running(proc), "pakchunk0-Windows.utoc");
  hold_open("21", shipping());
  // With both the utoc and the shipping exe held, the shipping exe is the one reported.
  EXPECT_EQ(is_game_running(proc), "acr-Win64-Shipping.exe");
  EXPECT_EQ(is_game_exe_locked(game, proc), "acr-Win64-Shipping.exe");

  // A cmdline with a Windows path to the launcher is matched by its file name, and that match is
  // reported over the held files.
  test::write_text_file(proc / "30" / "cmdline", "Z:\\games\\ACR\\acr.exe\0"s);
  EXPECT_EQ(is_game_running(proc), "acr.exe");
}

TEST_F(InstalledGame, MissingCandidatesAndAnUnlocatedGameCountAsNotRunning) {
  // Holding a folder is no lock, and the removed utoc is simply not looked for.
  hold_open("20", dir / "library");
  std::filesystem::remove(utoc());
  EXPECT_EQ(is_game_exe_locked(game, proc), std::nullopt);
  hold_open("21", game.exe_path);
  EXPECT_EQ(is_game_exe_locked(game, proc), "acr.exe");
  // A new fake Steam root elsewhere leaves the game unlocatable, so is_game_running finds nothing
  // even though pid 21 holds the exe.
  test::FakeSteamRoot no_steam(dir / "nowhere");
  EXPECT_EQ(is_game_running(proc), std::nullopt);
}

TEST_F(InstalledGame, RealChildRunningAsTheGameIsDetected) {
  // The child runs under the shipping exe's name in another case. The check reports it in the
  // candidate's spelling.
  test::ChildProcess child((dir / "Win64" / "ACR-Win64-Shipping.exe").string());
  ASSERT_TRUE(child.started());
  EXPECT_EQ(test::ask_until_present([] { return is_game_running(); }), "acr-Win64-Shipping.exe");
}
#endif

TEST_F(InstalledGame, RealChildHoldingTheContainerOpenIsDetected) {
  test::ChildProcess child("/bin/sleep", utoc());
  ASSERT_TRUE(child.started());
  // The check is polled because the child may not have opened the file yet when it is first asked.
  EXPECT_EQ(test::ask_until_present([this] { return is_game_exe_locked(game); }), "pakchunk0-Windows.utoc");
}

}  // namespace
}  // namespace kdx
