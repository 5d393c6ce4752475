/*
 * Checks how start-up packs are picked. collect_start_packs splits a command line and a program
 * folder into argument_packs and folder_packs, dropping duplicates by pack_path_key. start_queue
 * then joins the two lists, leaving out folder packs whose stage is already installed. Each test
 * writes files into a TempDir. CurrentFolder switches the process's current folder for tests that
 * pass relative paths, and restores the old folder when it goes out of scope.
 */
#include "app/start_packs.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/links.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Runs with the current folder set to `folder`, as a relative command-line path needs.
class CurrentFolder {
 public:
  // Saves the current folder before switching. The destructor switches back, so any later test
  // sees the folder it started with.
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class StartPacksTest : public ::testing::Test {
 protected:
  // Writes text that collect_start_packs does not parse, and returns the path so it can be used in
  // an expression.
  std::filesystem::path file(const std::filesystem::path& path) {
    test::write_text_file(path, "not read here");
    return path;
  }
  test::TempDir dir_;
  std::filesystem::path program_ = dir_ / "program";
  std::filesystem::path elsewhere_ = dir_ / "elsewhere";
};

TEST_F(StartPacksTest, OnePackNamedManyWaysIsQueuedOnce) {
  const auto pack = file(elsewhere_ / "Stage.kdxstage");
  CurrentFolder here(dir_.path());
  // Element 0 is the program's own path and is skipped. The other three spell one file as a
  // relative path, an absolute path, and a path with "." and "..". Only the first spelling is
  // kept, exactly as given.
  std::vector<std::string> command_line = {"kestrelon", "elsewhere/Stage.kdxstage", pack.string(),
                                           "elsewhere/../elsewhere/./Stage.kdxstage"};
  EXPECT_EQ(collect_start_packs(command_line, {}).argument_packs, Paths{"elsewhere/Stage.kdxstage"});

  const auto link = dir_ / "links" / "linked.kdxstage";
  std::filesystem::create_directories(link.parent_path());
  if (!test::make_symlink(pack, link)) GTEST_SKIP() << "this system does not let the test make links";
  // The link is inserted at index 3. It resolves to the same file, so it adds nothing, and its key
  // equals the key of the relative spelling.
  command_line.insert(command_line.begin() + 3, link.string());
  EXPECT_EQ(collect_start_packs(command_line, {}).argument_packs, Paths{"elsewhere/Stage.kdxstage"});
  EXPECT_EQ(pack_path_key("elsewhere/Stage.kdxstage"), pack_path_key(link));
}

// Windows names files without regard to letter case, Linux does not.
constexpr bool kCaseBlindNames = std::filesystem::path::preferred_separator == '\\';

TEST_F(StartPacksTest, NamesThatDifferOnlyInCaseAreOnePackOnlyWhereTheSystemSaysSo) {
  const auto lower = file(elsewhere_ / "stage.kdxstage");
  const auto upper = file(elsewhere_ / "STAGE.kdxstage");  // on Windows the same file again
  const std::vector<std::string> command_line = {"kestrelon", lower.string(), upper.string()};
  // Where names ignore letter case, the second name is the same file, so only the first spelling
  // is kept.
  const Paths expected = kCaseBlindNames ? Paths{lower} : Paths{lower, upper};
  EXPECT_EQ(collect_start_packs(command_line, {}).argument_packs, expected);
}

// For paths that do not exist, only the platform's case rule decides equality. A different file
// name always gives a different key.
TEST(PackPathKey, LetterCaseOfAPathThatDoesNotResolveCountsOnlyOnLinux) {
  EXPECT_EQ(pack_path_key("C:\\P\\a.kdxstage") == pack_path_key("c:\\p\\A.KDXSTAGE"), kCaseBlindNames);
  EXPECT_EQ(pack_path_key("/p/a.kdxstage") == pack_path_key("/P/A.kdxstage"), kCaseBlindNames);
  EXPECT_NE(pack_path_key("C:\\P\\a.kdxstage"), pack_path_key("C:\\P\\b.kdxstage"));
}

TEST_F(StartPacksTest, OnlyExistingPackFilesThatAreNoOptionCount) {
  const auto dashed = file(dir_ / "-x.kdxstage");
  const auto capitals = file(elsewhere_ / "B.KDXSTAGE");
  file(elsewhere_ / "notes.txt");
  file(elsewhere_ / ".kdxstage");
  std::filesystem::create_directories(elsewhere_ / "folder.kdxstage");
  CurrentFolder here(dir_.path());
  // Every entry except the last is refused: the program path in slot 0; "-x.kdxstage", which
  // starts with a dash; an empty string; a wrong extension; a name that is only the extension; a
  // folder; and a missing file. "B.KDXSTAGE" is accepted, so the extension match ignores case.
  const std::vector<std::string> command_line = {
      "first.kdxstage",  // the program's own path is never a pack
      "-x.kdxstage",     "",  (elsewhere_ / "notes.txt").string(), (elsewhere_ / ".kdxstage").string(),
      (elsewhere_ / "folder.kdxstage").string(), (elsewhere_ / "missing.kdxstage").string(), capitals.string()};
  // Written after the list is built but before the call, so first.kdxstage exists and is refused
  // only for being in slot 0.
  file(dir_ / "first.kdxstage");
  EXPECT_EQ(collect_start_packs(command_line, {}).argument_packs, Paths{capitals});
}

TEST_F(StartPacksTest, FolderPacksFollowInNameOrderAndACommandLinePackCountsOnce) {
  const auto b = file(program_ / "b.kdxstage");
  const auto a = file(program_ / "A.kdxstage");
  const auto c = file(program_ / "c.kdxstage");
  std::filesystem::create_directories(program_ / "d.kdxstage");
  // c is passed on the command line, so it is left out of the folder list. "A" sorts before "b"
  // because capital letters come first in byte order. The folder d.kdxstage is left out, and a
  // missing program folder gives no folder packs.
  const std::vector<std::string> command_line = {(program_ / "kestrelon").string(), c.string()};
  const StartPacks packs = collect_start_packs(command_line, program_);
  EXPECT_EQ(packs.argument_packs, Paths{c});
  EXPECT_EQ(packs.folder_packs, (Paths{a, b})) << "capital letters sort first; c is a command-line pack";
  EXPECT_TRUE(collect_start_packs(command_line, dir_ / "missing").folder_packs.empty());
}

TEST_F(StartPacksTest, FolderPacksOfInstalledStagesStayOutButCommandLinePacksAreQueued) {
  std::filesystem::create_directories(program_);
  std::filesystem::create_directories(elsewhere_);
  // write_valid_pack's last argument is the stage id; the installed set {"installed"} matches
  // a_installed and again.kdxstage.
  test::write_valid_pack(program_ / "a_installed.kdxstage", std::nullopt, "r", "installed");
  test::write_valid_pack(program_ / "b_new.kdxstage", std::nullopt, "r", "fresh");
  const auto broken = file(program_ / "c_broken.kdxstage");
  test::write_valid_pack(elsewhere_ / "again.kdxstage", std::nullopt, "r", "installed");
  const std::vector<std::string> command_line = {"kestrelon", (elsewhere_ / "again.kdxstage").string()};
  const StartPacks packs = collect_start_packs(command_line, program_);
  // again.kdxstage shares its stage id with an installed stage but still leads the queue as a
  // command-line pack. a_installed is dropped. The file that cannot be read is queued after b_new
  // in name order.
  EXPECT_EQ(start_queue(packs, {"installed"}),
            (Paths{elsewhere_ / "again.kdxstage", program_ / "b_new.kdxstage", broken}))
      << "an unreadable folder pack is queued, so its preview says why";
  // "Installed" matches no id, so all four packs stay.
  EXPECT_EQ(start_queue(packs, {"Installed"}).size(), 4u) << "stage ids compare exactly";
}

}  // namespace
}  // namespace kdx
