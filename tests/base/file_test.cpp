/*
 * Tests the file helpers: renames with and without replacing, reads and writes through OutputFile
 * and InputFile, limited whole-file reads, syncs, link detection, and removal of trees and files.
 * Each test writes through write, so its data was synced and closed first, and read turns any
 * failure into a fixed text that a comparison shows.
 */
#include "base/file.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/path_text.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
// failed write.
void write(const std::filesystem::path& path, std::string_view text) {
  auto file = OutputFile::create(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write(bytes_of(text)));
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->close());
}

// Reads at most 1024 bytes; a file that cannot be read compares as "<unreadable>" instead of
// ending the test.
std::string read(const std::filesystem::path& path) { return read_file_limited(path, 1024).value_or("<unreadable>"); }

// rename_no_replace fails with file_exists and changes neither file. rename_replacing overwrites
// the target and removes the source. A missing source reports no_such_file_or_directory.
TEST(Rename, NoReplaceRefusesAnExistingTargetAndKeepsBothFiles) {
  test::TempDir dir;
  write(dir / "from", "new");
  write(dir / "to", "old");
  auto refused = rename_no_replace(dir / "from", dir / "to");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::file_exists);
  EXPECT_EQ(read(dir / "from"), "new");
  EXPECT_EQ(read(dir / "to"), "old");

  ASSERT_TRUE(rename_replacing(dir / "from", dir / "to"));
  EXPECT_EQ(read(dir / "to"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "from"));
  ASSERT_TRUE(rename_no_replace(dir / "to", dir / "free"));
  EXPECT_EQ(read(dir / "free"), "new");
  EXPECT_EQ(rename_no_replace(dir / "missing", dir / "other").error(), std::errc::no_such_file_or_directory);
}

TEST(Files, NamesOutsideAsciiAreOpenedByTheirOwnNames) {
  test::TempDir dir;
  // path_from_utf8 and path_to_utf8 must carry the name both ways, also when it is read back from
  // the folder listing.
  const auto path = dir.path() / path_from_utf8("\xC3\xA9tape \xE6\x97\xA5\xE6\x9C\xAC.json");
  write(path, "{}");
  EXPECT_EQ(read(path), "{}");
  // The folder holds only this file, so the first entry is it.
  auto listed = std::filesystem::directory_iterator(dir.path())->path().filename();
  EXPECT_EQ(path_to_utf8(listed), "\xC3\xA9tape \xE6\x97\xA5\xE6\x9C\xAC.json");
}

// read_exact_at does not move the position that sequential reads use: after two bytes and a read
// at offset 5, the next read still starts at offset 2. Reading 4 bytes at offset 8 of a 10-byte
// file fails whole.
TEST(Files, PositionalReadsLeaveTheSequentialPositionAndRefuseShortFiles) {
  test::TempDir dir;
  write(dir / "f", "0123456789");
  auto file = InputFile::open(dir / "f");
  ASSERT_TRUE(file);
  std::uint8_t head[2] = {};
  ASSERT_EQ(file->read(head).value_or(0), 2u);
  std::uint8_t middle[3] = {};
  ASSERT_TRUE(file->read_exact_at(5, middle));
  EXPECT_EQ(std::string(middle, middle + 3), "567");
  std::uint8_t next[2] = {};
  ASSERT_EQ(file->read(next).value_or(0), 2u);
  EXPECT_EQ(std::string(next, next + 2), "23");
  std::uint8_t past_end[4] = {};
  EXPECT_FALSE(file->read_exact_at(8, past_end));
  EXPECT_EQ(file->size().value_or(0), 10u);
  // A folder reports is_a_directory rather than the not-regular-file error.
  EXPECT_EQ(InputFile::open(dir.path()).error(), std::errc::is_a_directory);
}

TEST(Files, OnlyRegularFilesAreOpenedForReading) {
  // A FIFO would hold the open until a writer comes and a device may never end: both are refused
  // at once, also behind a link.
  test::TempDir dir;
#ifdef _WIN32
  const std::filesystem::path device = "NUL";
#else
  const std::filesystem::path device = "/dev/zero";
  // 0600 gives only the owner read and write.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
#endif
  std::vector<std::filesystem::path> refused = {device};
#ifndef _WIN32
  refused.push_back(dir / "fifo.json");
  // The link is added only where one can be made, and shows that the check follows a link to what
  // it leads to.
  if (test::make_symlink(device, dir / "device.json")) refused.push_back(dir / "device.json");
#endif
  for (const auto& path : refused) {
    SCOPED_TRACE(path_to_utf8(path));
    auto opened = InputFile::open(path);
    ASSERT_FALSE(opened);
    // The error is checked both by its code and by its message text.
    EXPECT_EQ(opened.error(), not_regular_file_error());
    EXPECT_EQ(opened.error().message(), "not a regular file");
    EXPECT_EQ(read_file_limited(path, 1024).error(), not_regular_file_error());
    EXPECT_EQ(read_file_bytes_limited(path, 1024).error(), not_regular_file_error());
  }
  write(dir / "plain.json", "{}");
  EXPECT_EQ(read(dir / "plain.json"), "{}");
}

TEST(Files, FoldersAndFilesSyncAndMissingOnesFail) {
  test::TempDir dir;
  write(dir / "f", "x");
  EXPECT_TRUE(sync_file(dir / "f"));
  EXPECT_TRUE(sync_folder(dir.path()));
  // sync_parent_folder syncs the folder holding the given file.
  EXPECT_TRUE(sync_parent_folder(dir / "f"));
  EXPECT_FALSE(sync_folder(dir / "missing"));
  EXPECT_FALSE(sync_file(dir / "missing"));
}

TEST(Files, LinksAreToldFromWhatTheyLeadTo) {
  test::TempDir dir;
  write(dir / "target", "x");
  std::filesystem::create_directory(dir / "folder");
  // is_link returns an expected, so comparing with false checks a success that holds false, while
  // a missing path must give a failure.
  EXPECT_EQ(is_link(dir / "target"), false);
  EXPECT_EQ(is_link(dir / "folder"), false);
  EXPECT_FALSE(is_link(dir / "missing"));
  std::error_code ec;
  std::filesystem::create_symlink(dir / "target", dir / "file_link", ec);
  // Making links can need rights the system withholds, and then the test is skipped.
  if (ec) GTEST_SKIP() << "this system does not let the test make links: " << ec.message();
  std::filesystem::create_directory_symlink(dir / "folder", dir / "folder_link", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(is_link(dir / "file_link"), true);
  EXPECT_EQ(is_link(dir / "folder_link"), true);
}

// Windows reparse tags (winnt.h), written out because the mingw headers lack the newer ones.
TEST(Files, OnlyReparsePointsThatStandForAnotherNameAreLinks) {
  // reparse_tag_is_link decides by the tag alone. The three link tags and tag 0 count as links;
  // the other listed tags mark reparse points that are not.
  const struct {
    const char* tag_name;
    std::uint32_t tag;
    bool link;
  } cases[] = {
      {"IO_REPARSE_TAG_SYMLINK", 0xA000000C, true},
      {"IO_REPARSE_TAG_MOUNT_POINT (junctions, mounted volumes)", 0xA0000003, true},
      {"IO_REPARSE_TAG_LX_SYMLINK (a link made in WSL)", 0xA000001D, true},
      {"0, wine's tag of a Linux link to a folder", 0, true},
      {"IO_REPARSE_TAG_CLOUD", 0x9000001A, false},
      {"IO_REPARSE_TAG_CLOUD_1", 0x9000101A, false},
      {"IO_REPARSE_TAG_CLOUD_F", 0x9000F01A, false},
      {"IO_REPARSE_TAG_ONEDRIVE", 0x80000021, false},
      {"IO_REPARSE_TAG_DEDUP", 0x80000013, false},
      {"IO_REPARSE_TAG_WOF (system-compressed)", 0x80000017, false},
      {"IO_REPARSE_TAG_HSM", 0xC0000004, false},
      {"IO_REPARSE_TAG_SIS", 0x80000007, false},
      {"IO_REPARSE_TAG_APPEXECLINK", 0x8000001B, false},
      {"IO_REPARSE_TAG_PROJFS", 0x9000001C, false},
      {"IO_REPARSE_TAG_AF_UNIX", 0x80000023, false},
  };
  for (const auto& c : cases) EXPECT_EQ(reparse_tag_is_link(c.tag), c.link) << c.tag_name;
}

// A link met by a deletion, at its start or below it, goes as a link; what it leads to stays.
TEST(Files, RemovingATreeNeverEntersALink) {
  test::TempDir dir;
  // The scene holds a link at the top of a tree and another inside it, each leading to files that
  // must survive every removal.
  auto scene = test::link_scene(dir.path());
  if (!scene) GTEST_SKIP() << "this system does not let the test make links";
  const auto& root = scene->root;
  EXPECT_EQ(is_link(root / "tree_link"), true);
  EXPECT_EQ(is_link(root / "tree" / "sub" / "inner"), true);
  EXPECT_EQ(is_link(root / "tree"), false);
  for (const char* start : {"tree_link", "tree"}) {
    SCOPED_TRACE(start);
    auto removed = remove_tree(root / start);
    EXPECT_EQ(test::player_files(*scene), test::untouched_player_files());
    if (scene->system_removes_links) {
      EXPECT_TRUE(removed) << removed.error().message();
      // symlink_status checks that the link itself is gone, since status would follow it.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / start)));
    } else {
      EXPECT_FALSE(removed) << "a link this system cannot remove ends the deletion";
    }
  }
  EXPECT_TRUE(remove_tree(root / "missing")) << "nothing there is no error";
}

// Windows refuses to delete a read-only file. The program clears the mark only of a file that is
// its own to delete; anyone else's stays as it is.
TEST(Files, AReadOnlyFileGoesOnlyWhenItIsTheProgramsOwn) {
  test::TempDir dir;
  // The first file goes through remove_own_file and the second through remove_file_or_link.
  const auto own = dir / "a.pak.kdx_bak_1_1";
  const auto theirs = dir / "a.pak";
  for (const auto& path : {own, theirs}) {
    write(path, "x");
    // Both files lose owner write permission before either removal is tried.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  }
  auto refused = remove_file_or_link(theirs);
#ifdef _WIN32
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::permission_denied);
  EXPECT_EQ(std::filesystem::status(theirs).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none)
      << "still read-only";
  // Write permission is given back so the folder can be removed at the end.
  std::filesystem::permissions(theirs, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
#else
  EXPECT_TRUE(refused) << "a file's own permissions do not keep it here";
#endif
  // remove_own_file removes the read-only file, and refuses a folder with is_a_directory.
  EXPECT_TRUE(remove_own_file(own));
  EXPECT_FALSE(std::filesystem::exists(own));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(remove_own_file(dir / "folder").error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace kdx
