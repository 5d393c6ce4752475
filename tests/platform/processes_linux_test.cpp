/*
 * Checks find_running_program and find_file_held_open against fake process tables.
 * FakeProcessTable builds a temporary folder shaped like /proc, with <pid>/cmdline files and
 * <pid>/fd symlinks, and passes it as the root. Both functions return the index of the matching
 * candidate, with the earlier candidate winning, or std::nullopt.
 */
#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using namespace std::string_literals;

// Candidate program names. find_running_program returns an index into this array.
constexpr std::array<std::string_view, 2> kNames = {"acr.exe", "acr-Win64-Shipping.exe"};

class FakeProcessTable : public ::testing::Test {
 protected:
  void add_process(const std::string& pid, const std::string& cmdline) {
    test::write_text_file(dir / pid / "cmdline", cmdline);
  }
  void hold_open(const std::string& pid, int fd, const std::filesystem::path& file) {
    std::filesystem::create_directories(dir / pid / "fd");
    std::filesystem::create_symlink(file, dir / pid / "fd" / std::to_string(fd));
  }
  test::TempDir dir;
};

TEST_F(FakeProcessTable, ProgramBaseNameMatchesAcrossPathStylesAndCase) {
  struct Case {
    std::string cmdline;
    std::optional<std::size_t> found;
  };
  // The s literals keep the embedded NULs that separate cmdline arguments. Only the first argument
  // is matched, by its base name after either slash style, with case folded. The launcher line
  // names acr.exe only in a later argument, so it is not found.
  const Case cases[] = {
      {"Z:\\home\\u\\Steam\\steamapps\\common\\ACR\\acr\\Binaries\\Win64\\ACR-WIN64-SHIPPING.EXE\0-dx12"s, 1},
      {"C:\\Games\\acr.exe\0"s, 0},
      {"/usr/bin/acr.exe"s, 0},
      {"acr.exe"s, 0},
      {"/usr/bin/python3\0/proton\0waitforexitandrun\0/x/acr.exe\0"s, std::nullopt},
      {"/usr/bin/acr.exe.bak\0"s, std::nullopt},
      {"/usr/bin/my-acr.exe\0"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh root for each case keeps one case's process from answering for another.
    test::TempDir root;
    test::write_text_file(root / "4242" / "cmdline", c.cmdline);
    EXPECT_EQ(find_running_program(kNames, root.path()), c.found) << c.cmdline;
  }
}

TEST_F(FakeProcessTable, PrefersTheEarlierNameAndSkipsThisProcessAndNonProcessEntries) {
  add_process("100", "C:\\acr-Win64-Shipping.exe"s);
  add_process("200", "C:\\acr.exe"s);
  // Both names are running, and the answer is 0, the earlier name, not the process with the lower
  // pid.
  EXPECT_EQ(find_running_program(kNames, dir.path()), 0u);

  test::TempDir own;
  // This process's own pid, the "self" entry and a name that is not all digits are each skipped.
  test::write_text_file(own / std::to_string(::getpid()) / "cmdline", "acr.exe"s);
  test::write_text_file(own / "self" / "cmdline", "acr.exe"s);
  test::write_text_file(own / "12x" / "cmdline", "acr.exe"s);
  EXPECT_EQ(find_running_program(kNames, own.path()), std::nullopt);
  // A missing root gives nothing rather than an error.
  EXPECT_EQ(find_running_program(kNames, own / "missing"), std::nullopt);
}

TEST_F(FakeProcessTable, FileHeldOpenByAnotherProcessIsFoundInCandidateOrder) {
  test::TempDir game;
  auto exe = game / "acr.exe", shipping = game / "acr-Win64-Shipping.exe", utoc = game / "pakchunk0-Windows.utoc";
  for (const auto& f : {exe, shipping, utoc}) test::write_text_file(f, "x");
  std::array<std::filesystem::path, 3> files = {exe, shipping, utoc};

  EXPECT_EQ(find_file_held_open(files, dir.path()), std::nullopt);
  hold_open("300", 7, utoc);
  // A link to a file that does not exist is passed over.
  hold_open("300", 8, "/nonexistent/file");
  EXPECT_EQ(find_file_held_open(files, dir.path()), 2u);
  hold_open("301", 3, shipping);
  // shipping comes before utoc in files, so its index wins once both are held.
  EXPECT_EQ(find_file_held_open(files, dir.path()), 1u);
  // Another name for the same file (a hard link) is the same file.
  std::filesystem::create_hard_link(exe, game / "link.exe");
  // This process's own descriptor is ignored, so exe does not yet count.
  hold_open(std::to_string(::getpid()), 4, exe);
  EXPECT_EQ(find_file_held_open(files, dir.path()), 1u);
  // pid 302 holds exe through the hard link, so index 0 now wins: files are matched by identity,
  // not by path text.
  hold_open("302", 5, game / "link.exe");
  EXPECT_EQ(find_file_held_open(files, dir.path()), 0u);
}

}  // namespace
}  // namespace kdx
