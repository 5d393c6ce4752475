// The images of the render-states run: probed where the window's geometry fixes a colour, made the
// same by two runs, and compared pixel for pixel with the images kept under tests/manager/goldens
// (within the one level that processors of different makers may draw an anti-aliased edge apart),
// which scripts/update-goldens.sh writes anew.

#include <gtest/gtest.h>

#include <map>

#include "app/image_decode.hpp"
#include "manager/render_states.hpp"
#include "screens/ui/colors.hpp"
#include "screens/ui/window.hpp"
#include "support/files.hpp"
#include "support/golden_compare.hpp"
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

TEST(RenderGoldens, EveryImageMatchesItsGolden) {
  const std::filesystem::path goldens = KDX_RENDER_GOLDEN_DIR;
  if (!std::filesystem::is_directory(goldens)) GTEST_SKIP() << "no golden images in " << goldens;
  for (const auto& [name, png] : rendered_files())
    EXPECT_TRUE(test::matches_golden(name, decode(png), decode(test::read_text_file(goldens / name))));
}

void set_pixel(RgbaImage& image, std::uint32_t x, std::uint32_t y, Pixel colour) {
  std::copy(colour.begin(), colour.end(), image.pixels.begin() + (static_cast<std::size_t>(y) * image.width + x) * 4);
}

// The rail's one-pixel left line, moved one pixel to the right.
void move_rail_line(RgbaImage& image, const WindowLayout& layout) {
  const auto x = static_cast<std::uint32_t>(layout.right_rail.Min.x);
  for (auto y = static_cast<std::uint32_t>(layout.right_rail.Min.y); y < layout.right_rail.Max.y; ++y) {
    const Pixel line = image.pixel(x, y);
    set_pixel(image, x, y, image.pixel(x + 1, y));
    set_pixel(image, x + 1, y, line);
  }
}

// A 10 x 10 area of the central panel, 8 levels lighter.
void lighten_area(RgbaImage& image, const WindowLayout& layout) {
  const auto left = static_cast<std::uint32_t>(layout.central.Min.x) + 40;
  const auto top = static_cast<std::uint32_t>(layout.central.Max.y) - 60;
  for (std::uint32_t y = top; y < top + 10; ++y)
    for (std::uint32_t x = left; x < left + 10; ++x) {
      Pixel pixel = image.pixel(x, y);
      for (int channel = 0; channel < 3; ++channel) pixel[channel] = static_cast<std::uint8_t>(pixel[channel] + 8);
      set_pixel(image, x, y, pixel);
    }
}

// One pixel of the central panel in the error tone instead.
void recolour_pixel(RgbaImage& image, const WindowLayout& layout) {
  set_pixel(image, static_cast<std::uint32_t>(layout.central.Min.x) + 40,
            static_cast<std::uint32_t>(layout.central.Max.y) - 60, opaque(badge_tone_colors(BadgeTone::Error).fill));
}

// The image one row shorter.
void drop_last_row(RgbaImage& image, const WindowLayout&) {
  image.height -= 1;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
}

// Every real change of the drawing fails the comparison that tolerates processors one level apart,
// and the failure says how many pixels differ and by how much. The changes are made to a golden, an
// image as the program drew it.
TEST(RenderGoldens, RealChangesOfTheDrawingFailTheComparison) {
  const std::string name = "01_first_start.png";
  const RgbaImage drawn = decode(test::read_text_file(std::filesystem::path(KDX_RENDER_GOLDEN_DIR) / name));
  ASSERT_EQ(drawn.width, 1200u);
  const WindowLayout layout = layout_of(drawn, name);
  const auto rail_height = static_cast<std::size_t>(layout.right_rail.GetHeight());
  struct Case {
    const char* change;
    void (*apply)(RgbaImage&, const WindowLayout&);
    std::size_t least_pixels;
    int least_levels;
  };
  for (const Case& c : {Case{"a line moved by one pixel", move_rail_line, rail_height, 2},
                        Case{"a 10 x 10 area 8 levels lighter", lighten_area, 100, 8},
                        Case{"one pixel of another colour", recolour_pixel, 1, 2},
                        Case{"one row fewer", drop_last_row, 0, 0}}) {
    RgbaImage changed = drawn;
    c.apply(changed, layout);
    const ::testing::AssertionResult result = test::matches_golden(name, changed, drawn);
    ASSERT_FALSE(result) << c.change;
    if (changed.height != drawn.height) {
      EXPECT_STREQ(result.message(), "01_first_start.png: 1200x759 pixels, the golden 1200x760") << c.change;
      continue;
    }
    const test::PixelDifference difference = test::pixel_difference(changed, drawn);
    EXPECT_GE(difference.pixels, c.least_pixels) << c.change;
    EXPECT_GE(difference.largest, c.least_levels) << c.change;
    const std::string pixels =
        difference.pixels == 1 ? "1 pixel differs" : std::to_string(difference.pixels) + " pixels differ";
    EXPECT_EQ(result.message(),
              name + ": " + pixels + " from the golden, by up to " + std::to_string(difference.largest) + " levels")
        << c.change;
  }
}

// Images drawn on a processor of another maker, one level apart on some anti-aliased edges, match.
TEST(RenderGoldens, ImagesDrawnOnAnotherProcessorMatchTheirGoldens) {
  const std::filesystem::path other = KDX_OTHER_PROCESSOR_RENDERS;
  if (!std::filesystem::is_directory(other)) GTEST_SKIP() << "no images from another processor in " << other;
  for (const char* name : {"16_about_box.png", "19_v3_security_and_foreign.png", "21_layout_long_title_900x800.png"}) {
    const RgbaImage image = decode(test::read_text_file(other / name));
    const RgbaImage golden = decode(test::read_text_file(std::filesystem::path(KDX_RENDER_GOLDEN_DIR) / name));
    ASSERT_NE(image.pixels, golden.pixels) << name << " shows no difference between processors";
    EXPECT_TRUE(test::matches_golden(name, image, golden));
  }
}

}  // namespace
}  // namespace kdx
