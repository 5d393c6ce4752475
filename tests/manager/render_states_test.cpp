/*
 * Tests run_render_states with a RecordingRenderer, which returns flat images and records each
 * state and size it was asked to draw. The tests check the thirty file names, their order and PNG
 * sizes, and that each render gets the fixture's state as built. They also check that a failed
 * write keeps the earlier files and stops the run, and that a folder that cannot be made stops it
 * before any render. expected_file_names builds the names from the fixtures: each fixture's
 * default image first, then one per extra size.
 */
#include "manager/render_states.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "manager/render_fixtures.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// The 30 file names in the order they are written.
std::vector<std::string> expected_file_names() {
  std::vector<std::string> names;
  for (const auto& fixture : build_render_fixtures()) {
    names.push_back(std::string(fixture.name) + ".png");
    // Extra sizes follow the default image, each named with a suffix, for example "_1180x680".
    for (const auto& size : extra_render_sizes(fixture.name))
      names.push_back(std::string(fixture.name) + "_" + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + ".png");
  }
  return names;
}

// A flat image of the asked size whose colour tells the renders apart.
struct RecordingRenderer {
  std::vector<std::pair<AppState, RenderSize>> calls;
  // The state is taken by value, so clearing it below changes only this call's copy, while the
  // recorded copy stays as received.
  RgbaImage operator()(AppState state, RenderSize size) {
    calls.emplace_back(state, size);
    RgbaImage image{size.width, size.height, {}};
    image.pixels.assign(std::size_t{size.width} * size.height * 4, 255);
    // The first byte holds the call number, for example 3 on the third call, so successive images
    // differ.
    image.pixels[0] = static_cast<std::uint8_t>(calls.size());
    state.stage_rows.clear();  // what a render does to its copy reaches no other render
    state.selected_stage_id = "changed";
    return image;
  }
};

// A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type. Its
// big-endian width and height follow at offsets 16 and 20. bytes.at throws on a file too short to
// hold them.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
  const std::string bytes = test::read_text_file(path);
  auto be32 = [&](std::size_t at) {
    // Each char is cast to uint8_t before widening, so bytes above 127 are not sign-extended into
    // the high bits.
    return std::uint32_t(std::uint8_t(bytes.at(at))) << 24 | std::uint32_t(std::uint8_t(bytes.at(at + 1))) << 16 |
           std::uint32_t(std::uint8_t(bytes.at(at + 2))) << 8 | std::uint32_t(std::uint8_t(bytes.at(at + 3)));
  };
  return {be32(16), be32(20)};
}

TEST(RenderStates, ThirtyImagesInOrderAtTheirSizesIntoANewFolder) {
  // Extra sizes are looked up by exact name, so a trailing underscore matches none.
  EXPECT_EQ(extra_render_sizes("07_action_preview").size(), 2u);
  EXPECT_EQ(extra_render_sizes("21_layout_long_title").back().width, 860u);
  EXPECT_TRUE(extra_render_sizes("07_action_preview_").empty());

  test::TempDir root;
  // None of the nested folders exist yet, so the run must create all of them.
  const auto folder = root / "a" / "b" / "shots";
  RecordingRenderer renderer;
  // std::ref makes the run call this renderer rather than a copy, so its calls can be read
  // afterwards.
  auto written = run_render_states(folder, std::ref(renderer));
  ASSERT_TRUE(written) << written.error();
  const auto names = expected_file_names();
  ASSERT_EQ(names.size(), 30u);
  ASSERT_EQ(written->size(), 30u);
  ASSERT_EQ(renderer.calls.size(), 30u);
  const auto fixtures = build_render_fixtures();
  std::size_t call = 0;
  for (const auto& fixture : fixtures) {
    // The default size comes first and the extras follow, the order in which files are written.
    std::vector<RenderSize> sizes{DEFAULT_RENDER_SIZE};
    for (const auto& size : extra_render_sizes(fixture.name)) sizes.push_back(size);
    for (const auto& size : sizes) {
      const auto& path = (*written)[call];
      EXPECT_EQ(path, folder / names[call]);
      EXPECT_EQ(png_size(path), std::make_pair(size.width, size.height)) << path;
      // Each render starts from the fixture's state as built.
      EXPECT_EQ(renderer.calls[call].first, fixture.state) << path;
      ++call;
    }
  }
  // Fixtures 01 to 07 take indices 0 to 6 with their default images, so the two extra sizes of 07
  // come at 7 and 8.
  EXPECT_EQ((*written)[7].filename(), "07_action_preview_1180x680.png");
  EXPECT_EQ((*written)[8].filename(), "07_action_preview_1024x640.png");
  EXPECT_EQ(written->back().filename(), "21_layout_long_title_860x580.png");
}

// A folder named like the fifth image stops the run there: the four files before it are written (an
// older file of the same name replaced) and stay, and no render after it is made.
TEST(RenderStates, AWriteFailureKeepsTheFilesBeforeItAndStops) {
  test::TempDir folder;
  // An older file already holds this name; the size check below shows it was replaced.
  std::ofstream(folder / "01_first_start.png") << "old";
  // A folder with the fifth image's name makes that write fail.
  std::filesystem::create_directory(folder / "05_one_stage.png");
  RecordingRenderer renderer;
  auto written = run_render_states(folder.path(), std::ref(renderer));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("05_one_stage.png"), std::string::npos) << written.error();
  // The fifth render is made before its write fails, so there are five calls, not four.
  EXPECT_EQ(renderer.calls.size(), 5u);
  const auto names = expected_file_names();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::filesystem::is_regular_file(folder / names[i])) << names[i];
  EXPECT_EQ(png_size(folder / "01_first_start.png"), std::make_pair(1200u, 760u));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "05_one_stage.png"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "05_one_stage.png"));
  // names[5] is the sixth image, which is never written.
  EXPECT_FALSE(std::filesystem::exists(folder / names[5]));
}

TEST(RenderStates, AFolderThatCannotBeMadeRendersNothing) {
  test::TempDir root;
  std::ofstream(root / "file") << "x";
  RecordingRenderer renderer;
  // The folder would sit under a regular file, so it cannot be created and no render is made.
  auto written = run_render_states(root / "file" / "shots", std::ref(renderer));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("could not create the folder"), std::string::npos) << written.error();
  EXPECT_TRUE(renderer.calls.empty());
}

}  // namespace
}  // namespace kdx
