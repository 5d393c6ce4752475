// Rendered frames compared pixel for pixel with images kept under tests/screens/golden. The same
// pixels must come out of every build; scripts/update-goldens.sh writes the images anew.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "screens/headless/png_writer.hpp"
#include "screens/themed_context.hpp"
#include "screens/widget_gallery.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

void expect_golden(const RgbaImage& image, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(KDX_GOLDEN_DIR) / (name + ".png");
  if (std::getenv("KDX_UPDATE_GOLDENS")) {
    const auto written = write_png_file(path, image);
    ASSERT_TRUE(written) << written.error();
    return;
  }
  const std::string bytes = test::read_text_file(path);
  const RgbaImage golden = test::decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_EQ(golden.width, image.width) << path;
  ASSERT_EQ(golden.height, image.height) << path;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    differing += !std::equal(image.pixels.begin() + i, image.pixels.begin() + i + 4, golden.pixels.begin() + i);
  EXPECT_EQ(differing, 0u) << "pixels differing from " << path;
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

}  // namespace
}  // namespace kdx
