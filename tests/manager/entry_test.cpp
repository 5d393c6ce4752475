// The program as it is started: its command line, what it prints and its exit code.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_icon.hpp"
#include "support/program_runner.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "support/xvfb.hpp"
#endif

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

// A copy of the program whose embedded icon has one byte changed fails its self-check, in both
// modes that run it, and creates nothing.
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

  for (const auto& args : std::vector<std::vector<std::string>>{{"kestrelon", "--self-check"},
                                                                 {"kestrelon", "--render-states", "shots"},
                                                                 {"kestrelon", "--render-states"}}) {
    auto run = test::run_program_captured(damaged, args, cwd.path(), {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "SELF-CHECK FAILED: embedded asset icon.png does not match its build digest\n");
  }
  EXPECT_TRUE(folder_is_empty(cwd.path()));
}

// Without a display the window cannot open: every command line of window mode says so and fails.
TEST(Entry, WindowModeWithoutADisplayReportsTheGuiError) {
#ifdef _WIN32
  // No variable takes a Windows session's desktop away; only wine started without an X display has none.
  if (test::VirtualDisplay().started()) GTEST_SKIP() << "a desktop is there, so the window would open";
#endif
  test::TempDir cwd;
  std::ofstream(cwd / "a.kdxstage") << "not a pack";
  std::ofstream(cwd / "b.KDXSTAGE") << "not a pack";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"kestrelon"},
           {"kestrelon", "a.kdxstage"},
           {"kestrelon", "a.kdxstage", "b.KDXSTAGE"},
           {"kestrelon", "--unknown"},
           {"kestrelon", "--self-check=yes"},
       }) {
    auto run = test::run_program_captured(kProgram, args, cwd.path(),
                                          {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("GUI error: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The render run needs no display; it writes into "screenshots" of the current folder or into the
// folder named after the option, and lists each file once it has written the last.
TEST(Entry, RenderStatesWritesThirtyImagesWithoutADisplay) {
  for (const auto& folder : std::vector<std::optional<std::string>>{std::nullopt, "out/shots"}) {
    test::TempDir cwd;
    std::vector<std::string> args{"kestrelon", "--render-states"};
    if (folder) args.push_back(*folder);
    auto run = test::run_program_captured(kProgram, args, cwd.path(), {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 30u) << run.out;
    const std::filesystem::path expected_folder = folder.value_or("screenshots");
    EXPECT_EQ(lines.front(), (expected_folder / "01_first_start.png").string());
    EXPECT_EQ(lines.back(), (expected_folder / "21_layout_long_title_860x580.png").string());
    for (const auto& line : lines) EXPECT_TRUE(std::filesystem::is_regular_file(cwd / line)) << line;
  }
}

TEST(Entry, AFailedWriteStopsTheRunWithOneErrorAndNoPaths) {
  test::TempDir cwd;
  std::filesystem::create_directories(cwd / "shots" / "05_one_stage.png");
  auto run = test::run_program_captured(kProgram, {"kestrelon", "--render-states", "shots"}, cwd.path(),
                                        {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("RENDER ERROR: ")) << run.err;
  EXPECT_NE(run.err.find("05_one_stage.png"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  for (const char* kept : {"01_first_start.png", "02_game_not_found.png", "03_game_running.png",
                           "04_empty_no_stages.png"})
    EXPECT_TRUE(std::filesystem::is_regular_file(cwd / "shots" / kept)) << kept;
  EXPECT_FALSE(std::filesystem::exists(cwd / "shots" / "06_many_stages_grouped.png"));
}

}  // namespace
}  // namespace kdx
