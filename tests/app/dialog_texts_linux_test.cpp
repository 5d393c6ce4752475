/*
 * Checks the words that the pack-file and game-folder dialogs pass to zenity. Here zenity exits
 * with status 1, which the app reads as a cancelled dialog, and the test then checks the title,
 * filter and directory flags that it recorded.
 */
#include "app/dialog_texts.hpp"

#include <gtest/gtest.h>

#include "support/stand_in_programs.hpp"

namespace kdx {
namespace {

using Args = std::vector<std::string>;

TEST(DialogTexts, ThePackAndGameFolderDialogsAskInTheProgramsWords) {
  test::StandInPrograms programs;
  programs.install("zenity", "exit 1");
  EXPECT_TRUE(std::holds_alternative<DialogCancelled>(choose_file_to_open(PACK_DIALOG_TITLE, PACK_FILE_FILTER)));
  EXPECT_EQ(programs.recorded_arguments("zenity"),
            (Args{"--file-selection", "--title=Select KDX Stage Pack (.kdxstage)",
                  "--file-filter=KDX Stage Pack | *.[kK][dD][xX][sS][tT][aA][gG][eE]"}));
  EXPECT_TRUE(std::holds_alternative<DialogCancelled>(choose_folder(GAME_FOLDER_DIALOG_TITLE)));
  // The recorded arguments hold only the folder dialog's call, not the file dialog's call made
  // before it.
  EXPECT_EQ(programs.recorded_arguments("zenity"),
            (Args{"--file-selection", "--title=Select Assetto Corsa Rally Folder", "--directory"}));
}

}  // namespace
}  // namespace kdx
