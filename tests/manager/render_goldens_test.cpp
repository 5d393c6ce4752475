// The images of the render-states run: probed where the window's geometry fixes a colour, made the
// same by two runs, and compared pixel for pixel with the images kept under tests/manager/goldens,
// which scripts/update-goldens.sh writes anew.

#include <gtest/gtest.h>

#include <map>

#include "app/image_decode.hpp"
#include "manager/render_states.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/window.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

Pixel opaque(Color c) { return {c.r, c.g, c.b, 255}; }

// Every image of one run, by file name, rendered once for all tests of this file.
const std::map<std::string, std::string>& rendered_files() {
  static const std::map<std::string, std::string> files = [] {
    test::TempDir folder;
    std::map<std::string, std::string> result;
    auto written = render_all_states(folder.path());
    if (!written) ADD_FAILURE() << written.error();
    for (const auto& path : written.value_or(std::vector<std::filesystem::path>{}))
      result[path.filename().string()] = test::read_text_file(path);
    return result;
  }();
  return files;
}

// The pixels of a PNG file's bytes; an empty image when they do not decode.
RgbaImage decode(const std::string& png) {
  auto image = decode_image_rgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  return image ? std::move(*image) : RgbaImage{};
}

std::size_t count_pixels(const RgbaImage& image, Pixel colour) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) n += image.pixel(x, y) == colour;
  return n;
}

// The images drawn with an action preview's footer panel.
bool has_footer(const std::string& name) {
  return name.starts_with("07_") || name.starts_with("11_") || name.starts_with("20_");
}

WindowLayout layout_of(const RgbaImage& image, const std::string& name) {
  return window_layout(ImVec2(static_cast<float>(image.width), static_cast<float>(image.height)), has_footer(name));
}

Pixel pixel_at(const RgbaImage& image, float x, float y) {
  return image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

TEST(RenderGoldens, ThePanelsAndStripeHaveTheirColoursAndEveryPixelIsOpaque) {
  const auto& files = rendered_files();
  ASSERT_EQ(files.size(), 30u);
  for (const auto& [name, png] : files) {
    const RgbaImage image = decode(png);
    ASSERT_GT(image.width, 0u) << name;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << name;
    if (name.starts_with("16_")) continue;  // the About box dims the window behind it
    // The three-colour stripe along the top edge.
    EXPECT_EQ(image.pixel(image.width / 6, 1), (Pixel{42, 86, 176, 255})) << name;
    EXPECT_EQ(image.pixel(image.width / 2, 1), (Pixel{240, 242, 245, 255})) << name;
    EXPECT_EQ(image.pixel(image.width * 5 / 6, 1), (Pixel{215, 38, 61, 255})) << name;
    const bool footer = has_footer(name);
    const WindowLayout layout = layout_of(image, name);
    EXPECT_EQ(image.pixel(static_cast<std::uint32_t>(layout.right_rail.Max.x) - 2,
                          static_cast<std::uint32_t>(layout.right_rail.Min.y) + 2),
              opaque(COLOR_RAIL_FILL))
        << name;
    EXPECT_EQ(image.pixel(static_cast<std::uint32_t>(layout.central.Min.x) + 2,
                          static_cast<std::uint32_t>(layout.central.Max.y) - 2),
              opaque(COLOR_PANEL_FILL))
        << name;
    if (footer) {
      EXPECT_EQ(image.pixel(static_cast<std::uint32_t>(layout.footer.Min.x) + 2,
                            static_cast<std::uint32_t>(layout.footer.Max.y) - 2),
                opaque(COLOR_BAR_FILL))
          << name;
    }
  }
  // The conflict and error screens show the error tone's fill; a plain list does not.
  const Pixel error_fill = opaque(badge_tone_colors(BadgeTone::Error).fill);
  for (const char* name : {"12_error_broken_pack.png", "13_error_mod_conflict.png", "17_self_check_failed.png"})
    EXPECT_GT(count_pixels(decode(files.at(name)), error_fill), 2000u) << name;
  EXPECT_EQ(count_pixels(decode(files.at("04_empty_no_stages.png")), error_fill), 0u);
}

// The rail's left line and the footer's top line lie in the padding of their panels, outside the
// rectangle ImGui clips a padded panel's drawing to; they run the whole height and width all the same.
TEST(RenderGoldens, TheRailAndFooterLinesRunAlongTheirWholePanelEdges) {
  for (const auto& [name, png] : rendered_files()) {
    if (name.starts_with("16_")) continue;  // the About box dims the window behind it
    const RgbaImage image = decode(png);
    const WindowLayout layout = layout_of(image, name);
    const ImRect& rail = layout.right_rail;
    for (const float y : {rail.Min.y, rail.Min.y + 6.0f, rail.GetCenter().y, rail.Max.y - 7.0f, rail.Max.y - 1.0f})
      EXPECT_EQ(pixel_at(image, rail.Min.x, y), opaque(COLOR_BORDER)) << name << " rail at y " << y;
    if (!has_footer(name)) continue;
    const ImRect& footer = layout.footer;
    for (const float x :
         {footer.Min.x, footer.Min.x + 11.0f, footer.GetCenter().x, footer.Max.x - 12.0f, footer.Max.x - 1.0f})
      EXPECT_EQ(pixel_at(image, x, footer.Min.y), opaque(COLOR_BORDER_STRONG)) << name << " footer at x " << x;
  }
}

// A stage list taller than the window scrolls beside a solid bar: a 14-point lane in the deep
// background at the right of the central scroll area, holding an 8-point handle 3 points from
// either side of it, at the top of the lane while the list is scrolled to its top.
TEST(RenderGoldens, ScrollBarsAreSolidWithAnEightPointHandle) {
  for (const char* name : {"06_many_stages_grouped.png", "21_layout_long_title_860x580.png"}) {
    const RgbaImage image = decode(rendered_files().at(name));
    const WindowLayout layout = layout_of(image, name);
    const float lane_right = layout.central.Max.x - 24.0f;
    const float lane_left = lane_right - 14.0f;
    const float lane_top = layout.central.Min.y + 18.0f;
    const float handle_row = lane_top + 3.0f + 6.0f;
    for (float x = lane_left; x < lane_right; ++x) {
      const bool handle = x >= lane_left + 3.0f && x < lane_right - 3.0f;
      EXPECT_EQ(pixel_at(image, x, handle_row), opaque(handle ? COLOR_BORDER_STRONG : COLOR_BG_DEEP))
          << name << " at x " << x;
    }
    EXPECT_EQ(pixel_at(image, lane_left + 7.0f, layout.central.Max.y - 18.0f - 2.0f), opaque(COLOR_BG_DEEP))
        << name << ": the handle ends above the lane's bottom";
  }
}

TEST(RenderGoldens, TwoRunsWriteIdenticalFiles) {
  test::TempDir folder;
  auto written = render_all_states(folder.path());
  ASSERT_TRUE(written) << written.error();
  for (const auto& path : *written)
    EXPECT_EQ(test::read_text_file(path), rendered_files().at(path.filename().string())) << path;
}

TEST(RenderGoldens, EveryImageEqualsItsGolden) {
  const std::filesystem::path goldens = KDX_RENDER_GOLDEN_DIR;
  if (!std::filesystem::is_directory(goldens)) GTEST_SKIP() << "no golden images in " << goldens;
  for (const auto& [name, png] : rendered_files()) {
    const RgbaImage image = decode(png);
    const RgbaImage golden = decode(test::read_text_file(goldens / name));
    ASSERT_EQ(golden.width, image.width) << name;
    ASSERT_EQ(golden.height, image.height) << name;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
      differing += !std::equal(image.pixels.begin() + i, image.pixels.begin() + i + 4, golden.pixels.begin() + i);
    EXPECT_EQ(differing, 0u) << "pixels differing from the golden " << name;
  }
}

}  // namespace
}  // namespace kdx
