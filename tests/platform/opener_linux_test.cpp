#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using namespace std::chrono_literals;

// A stand-in "xdg-open" first on PATH that appends the count of its arguments and its first
// argument, as one line, to $KDX_OPENER_LOG.
class SystemOpener : public ::testing::Test {
 protected:
  SystemOpener() {
    const auto bin = dir_ / "bin";
    test::write_text_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$KDX_OPENER_LOG\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    path_.emplace("PATH", bin.string() + ":/usr/bin:/bin");
    log_env_.emplace("KDX_OPENER_LOG", log_.string());
  }

  // Every start of the stand-in, once all of them have ended and been reaped.
  std::string opened() {
    EXPECT_TRUE(children_reaped());
    return test::read_text_file(log_);
  }

  // True once no process, running or ended, has this one as its parent any more.
  static bool children_reaped() {
    for (auto waited = 0ms; waited < 20s; waited += 20ms) {
      if (!has_child()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  static bool has_child() {
    const std::string own = std::to_string(::getpid());
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      std::ifstream stat(it->path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (name) state ppid ...: the name may hold spaces, so read after its closing bracket.
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      std::string state, parent;
      rest >> state >> parent;
      if (parent == own) return true;
    }
    return false;
  }

  test::TempDir dir_;
  std::filesystem::path log_ = dir_ / "opened.txt";
  std::optional<test::ScopedEnv> path_;
  std::optional<test::ScopedEnv> log_env_;
};

TEST_F(SystemOpener, HandsAFolderOverAsOneAbsoluteArgument) {
  const auto work = dir_ / "work";
  std::filesystem::create_directories(work / "-n $(touch pwned) ; x");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work);
  system_opener().open_folder("-n $(touch pwned) ; x");
  std::filesystem::current_path(previous);
  EXPECT_EQ(opened(), "1|" + (work / "-n $(touch pwned) ; x").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(work / "pwned"));
}

TEST_F(SystemOpener, HandsALinkOverUnchangedAndNeverAnOption) {
  system_opener().open_link("https://brightpine.example/stages?a=1&b='2' $HOME");
  system_opener().open_link("--help");
  system_opener().open_link("");
  system_opener().open_link(std::string_view("https://a.example/\0x", 20));
  EXPECT_EQ(opened(), "1|https://brightpine.example/stages?a=1&b='2' $HOME\n");
}

}  // namespace
}  // namespace kdx
