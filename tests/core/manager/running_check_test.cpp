#include "core/manager/running_check.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_steam.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace kdx {
namespace {

using namespace std::string_literals;

// A game installed in a fake Steam library under a fake home, with its three lock candidates.
class InstalledGame : public ::testing::Test {
 protected:
  InstalledGame() {
    test::write_library_folders(home / ".steam" / "steam", {dir / "library"});
    test::add_game_to_library(dir / "library", "ACR");
    game = *locate_game_install();
    test::write_text_file(game.exe_path, "launcher");
    test::write_text_file(shipping(), "game");
    test::write_text_file(utoc(), "container");
  }
  std::filesystem::path shipping() const { return game.exe_path.parent_path() / "acr-Win64-Shipping.exe"; }
  std::filesystem::path utoc() const { return game.game_root / "acr" / "Content" / "Paks" / "pakchunk0-Windows.utoc"; }
  void hold_open(const std::string& pid, const std::filesystem::path& file) {
    std::filesystem::create_directories(proc / pid / "fd");
    std::filesystem::create_symlink(file, proc / pid / "fd" / "9");
  }

  test::TempDir dir;
  std::filesystem::path home = dir / "home";
  std::filesystem::path proc = dir / "proc";
  test::ScopedEnv home_env{"HOME", home.string()};
  test::ScopedEnv xdg_env{"XDG_DATA_HOME", std::nullopt};
  GameInstall game;
};

TEST_F(InstalledGame, FakeProcessTable) {
  std::filesystem::create_directories(proc);
  EXPECT_EQ(is_game_running(proc), std::nullopt);
  test::write_text_file(proc / "10" / "cmdline", "/usr/bin/steam\0-silent"s);
  EXPECT_EQ(is_game_running(proc), std::nullopt);

  hold_open("20", utoc());
  EXPECT_EQ(is_game_running(proc), "pakchunk0-Windows.utoc");
  hold_open("21", shipping());
  EXPECT_EQ(is_game_running(proc), "acr-Win64-Shipping.exe");
  EXPECT_EQ(is_game_exe_locked(game, proc), "acr-Win64-Shipping.exe");

  test::write_text_file(proc / "30" / "cmdline", "Z:\\games\\ACR\\acr.exe\0"s);
  EXPECT_EQ(is_game_running(proc), "acr.exe");
}

TEST_F(InstalledGame, MissingCandidatesAndAnUnlocatedGameCountAsNotRunning) {
  hold_open("20", dir / "library");
  std::filesystem::remove(utoc());
  EXPECT_EQ(is_game_exe_locked(game, proc), std::nullopt);
  hold_open("21", game.exe_path);
  EXPECT_EQ(is_game_exe_locked(game, proc), "acr.exe");
  test::ScopedEnv no_home("HOME", (dir / "nowhere").string());
  EXPECT_EQ(is_game_running(proc), std::nullopt);
}

// Starts `program` with `argv0` as its name, optionally holding `held` open, and ends it when dropped.
class Child {
 public:
  Child(const std::string& argv0, const std::filesystem::path* held) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (held) posix_spawn_file_actions_addopen(&actions, 5, held->c_str(), O_RDONLY, 0);
    std::string arg1 = "30";
    char* argv[] = {const_cast<char*>(argv0.c_str()), arg1.data(), nullptr};
    if (posix_spawn(&pid_, "/bin/sleep", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Asks until the answer appears; a freshly spawned child needs a moment to exec and open its files.
std::optional<std::string> ask_until_found(const std::function<std::optional<std::string>()>& ask) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    auto label = ask();
    if (label || std::chrono::steady_clock::now() > deadline) return label;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(InstalledGame, RealChildRunningAsTheGameIsDetected) {
  Child child((dir / "Win64" / "ACR-Win64-Shipping.exe").string(), nullptr);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(ask_until_found([] { return is_game_running(); }), "acr-Win64-Shipping.exe");
}

TEST_F(InstalledGame, RealChildHoldingTheContainerOpenIsDetected) {
  auto path = utoc();
  Child child("/bin/sleep", &path);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(ask_until_found([this] { return is_game_exe_locked(game); }), "pakchunk0-Windows.utoc");
}

}  // namespace
}  // namespace kdx
