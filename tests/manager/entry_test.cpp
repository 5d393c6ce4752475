// The program as it is started: its command line, what it prints and its exit code.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_icon.hpp"
#include "support/program_runner.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

const std::filesystem::path kProgram = KDX_PROGRAM;

bool folder_is_empty(const std::filesystem::path& folder) {
  return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(Entry, SelfCheckWinsWhereverItStands) {
  test::TempDir cwd;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"kestrelon", "--self-check"},
           {"kestrelon", "--render-states", "shots", "--self-check"},
           {"kestrelon", "--render-states", "--self-check"},
           {"kestrelon", "pack.kdxstage", "--self-check"},
       }) {
    auto run = test::run_program_captured(kProgram, args, cwd.path(), {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 0) << args.back();
    EXPECT_EQ(run.out, "SELF-CHECK OK\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(folder_is_empty(cwd.path()));  // no render folder was made
}

// A copy of the program whose embedded icon has one byte changed fails its self-check and creates
// nothing.
TEST(Entry, ADamagedEmbeddedAssetFailsTheSelfCheck) {
  test::TempDir dir;
  std::ifstream in(kProgram, std::ios::binary);
  std::vector<std::uint8_t> binary{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto icon = app_icon_png();
  auto at = std::search(binary.begin(), binary.end(), std::boyer_moore_searcher(icon.begin(), icon.end()));
  ASSERT_NE(at, binary.end());
  at[static_cast<std::ptrdiff_t>(icon.size() / 2)] ^= 0x01;
  const auto damaged = dir / "kestrelon";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
  std::filesystem::permissions(damaged, std::filesystem::perms::owner_all);
  test::TempDir cwd;

  for (const auto& args : std::vector<std::vector<std::string>>{{"kestrelon", "--self-check"}}) {
    auto run = test::run_program_captured(damaged, args, cwd.path(), {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "SELF-CHECK FAILED: embedded asset icon.png does not match its build digest\n");
  }
  EXPECT_TRUE(folder_is_empty(cwd.path()));
}

}  // namespace
}  // namespace kdx
