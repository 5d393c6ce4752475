// Rendered frames compared pixel for pixel with images kept under tests/screens/golden, within the
// one level that processors of different makers may draw an anti-aliased edge apart. The same pixels
// must come out of every build; scripts/update-goldens.sh writes the images anew.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "screens/headless/png_writer.hpp"
#include "screens/themed_context.hpp"
#include "screens/widget_gallery.hpp"
#include "support/files.hpp"
#include "support/golden_compare.hpp"

namespace kdx {
namespace {

RgbaImage read_png(const std::filesystem::path& path) {
  const std::string bytes = test::read_text_file(path);
  return test::decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void expect_golden(const RgbaImage& image, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(KDX_GOLDEN_DIR) / (name + ".png");
  if (std::getenv("KDX_UPDATE_GOLDENS")) {
    const auto written = write_png_file(path, image);
    ASSERT_TRUE(written) << written.error();
    return;
  }
  EXPECT_TRUE(test::matches_golden(path.string(), image, read_png(path)));
}

TEST(Golden, WidgetGalleryAtTheRenderSizes) {
  for (auto [width, height] : {std::pair{1200u, 760u}, {860u, 580u}}) {
    test::ThemedContext context(width, height);
    context.run_pass(test::draw_widget_gallery);
    context.run_pass(test::draw_widget_gallery);
    const RgbaImage image = context.rasterise();
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
    expect_golden(image, "widget_gallery_" + std::to_string(width) + "x" + std::to_string(height));
  }
}

// The gallery as a processor of another maker drew it, one level apart on some edges.
TEST(Golden, TheGalleryDrawnOnAnotherProcessorMatches) {
  const std::filesystem::path other = std::filesystem::path(KDX_OTHER_PROCESSOR_RENDERS) / "widget_gallery_1200x760.png";
  if (!std::filesystem::exists(other)) GTEST_SKIP() << "no image from another processor at " << other;
  const RgbaImage image = read_png(other);
  const RgbaImage golden = read_png(std::filesystem::path(KDX_GOLDEN_DIR) / "widget_gallery_1200x760.png");
  ASSERT_NE(image.pixels, golden.pixels) << "the image shows no difference between processors";
  EXPECT_TRUE(test::matches_golden(other.string(), image, golden));
}

}  // namespace
}  // namespace kdx
