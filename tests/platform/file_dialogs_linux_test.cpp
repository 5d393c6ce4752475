#include "platform/file_dialogs.hpp"

#include <fnmatch.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/helper_program.hpp"
#include "support/stand_in_programs.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using Args = std::vector<std::string>;

constexpr FileTypeFilter MAP_FILTER = {"Rally Map", "rmap"};

// Each letter of the extension becomes a bracket of its lower and upper case, so "B.RMAP" and
// "c.rMaP" both match.
const std::string MAP_PATTERN = "*.[rR][mM][aA][pP]";

// Every child started by the dialog has been waited for.
void expect_no_child_left() {
  // errno is cleared so that the ECHILD seen next comes from this call; a child not yet waited for
  // would be returned instead of -1.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FileDialogs, ZenityAsksWithTitleAndAnyCaseFilterAndGivesThePath) {
  test::StandInPrograms programs;
  programs.install("zenity", "printf '%s\\n' '/home/driver/My Stages/Col de Turini.RMap'");
  // kdialog fails here, so the answer can only have come from zenity, which is preferred when it
  // runs.
  programs.install("kdialog", "exit 3");

  auto outcome = choose_file_to_open("Pick a map", MAP_FILTER);
  ASSERT_TRUE(std::holds_alternative<DialogChosen>(outcome));
  EXPECT_EQ(std::get<DialogChosen>(outcome).path, "/home/driver/My Stages/Col de Turini.RMap");
  EXPECT_EQ(programs.recorded_arguments("zenity"),
            (Args{"--file-selection", "--title=Pick a map", "--file-filter=Rally Map | " + MAP_PATTERN}));
  expect_no_child_left();

  for (const char* name : {"a.rmap", "b.RMAP", "c.rMaP", "Col de Turini.RMap"})
    EXPECT_EQ(::fnmatch(MAP_PATTERN.c_str(), name, 0), 0) << name;
  // The pattern must match the whole name, so a longer or shorter suffix, or no dot at all, is
  // refused.
  for (const char* name : {"a.rmapx", "a.rma", "rmap", "a.rmap.zip"})
    EXPECT_NE(::fnmatch(MAP_PATTERN.c_str(), name, 0), 0) << name;

  programs.install("zenity", "printf '%s\\n' '/srv/games/ACR'");
  auto folder = choose_folder("Pick the game");
  ASSERT_TRUE(std::holds_alternative<DialogChosen>(folder));
  EXPECT_EQ(std::get<DialogChosen>(folder).path, "/srv/games/ACR");
  EXPECT_EQ(programs.recorded_arguments("zenity"), (Args{"--file-selection", "--title=Pick the game", "--directory"}));
}

TEST(FileDialogs, KdialogServesWhenZenityIsMissingOrNotExecutable) {
  test::StandInPrograms programs;
  // A zenity that exists but cannot be executed is passed over in favour of kdialog.
  programs.install("zenity", "printf '%s\\n' /wrong", /*executable=*/false);
  programs.install("kdialog", "printf '%s\\n' /home/driver/stage.rmap");

  auto outcome = choose_file_to_open("Pick a map", MAP_FILTER);
  ASSERT_TRUE(std::holds_alternative<DialogChosen>(outcome));
  EXPECT_EQ(std::get<DialogChosen>(outcome).path, "/home/driver/stage.rmap");
  EXPECT_EQ(programs.recorded_arguments("kdialog"),
            (Args{"--title", "Pick a map", "--getopenfilename", "", MAP_PATTERN + "|Rally Map"}));

  ASSERT_TRUE(std::holds_alternative<DialogChosen>(choose_folder("Pick the game")));
  EXPECT_EQ(programs.recorded_arguments("kdialog"), (Args{"--title", "Pick the game", "--getexistingdirectory"}));
  // The non-executable zenity never ran, so it recorded no arguments.
  EXPECT_TRUE(programs.recorded_arguments("zenity").empty());
}

TEST(FileDialogs, CancelIsToldApartFromFailure) {
  struct Case {
    const char* body;
    const char* failure;  // null: the user cancelled
  };
  // Exit code 1 means cancel even when a path was printed. Other non-zero codes and signals are
  // failures, and so is exit 0 with output that is empty, relative or holds a NUL byte.
  const Case cases[] = {
      {"exit 1", nullptr},
      {"printf '%s\\n' /home/driver/half-chosen.rmap; exit 1", nullptr},
      {"exit 5", "the file dialog ended with exit code 5"},
      {"exit 255", "the file dialog ended with exit code 255"},
      {"kill -9 $$", "zenity was ended by signal 9"},
      {"exit 0", "the file dialog did not answer with an absolute path"},
      {"printf '\\n'", "the file dialog did not answer with an absolute path"},
      {"printf '%s\\n' relative/stage.rmap", "the file dialog did not answer with an absolute path"},
      {"printf '/a\\000b\\n'", "the file dialog did not answer with an absolute path"},
      // A dialog that never stops printing is ended once its answer passes the bound.
      {"while :; do printf '%s\\n' /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; done",
       "zenity printed more than 65536 bytes"},
  };
  test::StandInPrograms programs;
  for (const auto& c : cases) {
    programs.install("zenity", c.body);
    auto outcome = choose_file_to_open("Pick a map", MAP_FILTER);
    // Every case, including the endless printer that the dialog code ends, must leave no child
    // behind.
    expect_no_child_left();
    if (!c.failure) {
      EXPECT_TRUE(std::holds_alternative<DialogCancelled>(outcome)) << c.body;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<DialogFailed>(outcome)) << c.body;
    EXPECT_EQ(std::get<DialogFailed>(outcome).message, c.failure) << c.body;
  }
}

TEST(FileDialogs, AnAnswerAsLongAsTheBoundIsTaken) {
  test::StandInPrograms programs;
  // 65,535 bytes of path and the line feed.
  programs.install("zenity",
                   "p=/; i=0; while [ $i -lt 4095 ]; do p=\"${p}aaaaaaaaaaaaaaaa\"; i=$((i+1)); done\n"
                   "printf '%s%s\\n' \"$p\" aaaaaaaaaaaaaa");
  auto outcome = choose_folder("Pick the game");
  ASSERT_TRUE(std::holds_alternative<DialogChosen>(outcome));
  EXPECT_EQ(std::get<DialogChosen>(outcome).path.string().size(), 65535u);
}

TEST(FileDialogs, WithoutADialogProgramTheCallerGetsANotice) {
  test::StandInPrograms programs;  // an empty search path folder
  const DialogOutcome outcomes[] = {choose_file_to_open("Pick a map", MAP_FILTER), choose_folder("Pick the game")};
  for (const auto& outcome : outcomes) {
    // Both kinds of dialog give the same notice when neither program is found.
    ASSERT_TRUE(std::holds_alternative<DialogUnavailable>(outcome));
    EXPECT_EQ(std::get<DialogUnavailable>(outcome).notice,
              "No file dialog is available: install zenity or kdialog, or drop the file on the window.");
  }
}

TEST(FileDialogs, AFilterExtensionOtherThanLettersAndDigitsIsRefusedBeforeAnythingRuns) {
  test::StandInPrograms programs;
  programs.install("zenity", "printf '%s\\n' /x.rmap");
  // Anything but letters and digits could change the glob or the filter syntax; kdialog separates
  // pattern from label with "|".
  for (std::string_view extension : {"", "r map", "r|map", "*", "rm[a]p"}) {
    auto outcome = choose_file_to_open("Pick a map", FileTypeFilter{"Rally Map", extension});
    ASSERT_TRUE(std::holds_alternative<DialogFailed>(outcome)) << extension;
    EXPECT_EQ(std::get<DialogFailed>(outcome).message,
              "a file type filter takes letters and digits only, not \"" + std::string(extension) + "\"");
  }
  // The bad filters were refused before zenity was started even once.
  EXPECT_TRUE(programs.recorded_arguments("zenity").empty());
}

TEST(HelperProgram, OnlyAbsoluteSearchFoldersAreLookedIn) {
  test::TempDir root;
  for (const char* folder : {"here", "abs"}) std::filesystem::create_directories(root / folder);
  for (const char* script : {"here/zenity", "abs/zenity"}) {
    std::ofstream(root / script) << "#!/bin/sh\n";
    std::filesystem::permissions(root / script, std::filesystem::perms::owner_all);
  }
  // This folder is named like the program but is no program, so lookup must skip it.
  std::filesystem::create_directories(root / "dirs" / "zenity");  // a folder is no program

  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root.path());
  const std::string abs = (root / "abs").string();
  const std::string dirs = (root / "dirs").string();
  // "here" is relative; it is skipped even though here/zenity exists under the current folder.
  EXPECT_EQ(find_program_on_path("zenity", "here:" + abs), root / "abs" / "zenity");
  // Empty entries are skipped, and dirs/zenity is skipped because it is a folder.
  EXPECT_EQ(find_program_on_path("zenity", ":" + dirs + "::" + abs + ":"), root / "abs" / "zenity");
  // "." is relative as well, so nothing is found.
  EXPECT_EQ(find_program_on_path("zenity", "here::."), std::nullopt);
  EXPECT_EQ(find_program_on_path("zenity", ""), std::nullopt);
  // The working folder is put back so that later tests see the original one.
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace kdx
