/*
 * Tests the PNG encoder and file writer. A byte pattern is encoded twice, decoded and compared,
 * and its chunk list is walked to check that only header, data and end chunks appear. Images
 * without pixels, or with too few, are refused with fixed messages. The file writer leaves one
 * file behind, and fails with a message when the target's parent is a regular file.
 */
#include "screens/headless/png_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/themed_context.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Each byte is i * 7 + i / 13 truncated to a byte, so neighbouring channels differ; byte 13 gets
// 91 + 1 = 92.
RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  return image;
}

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte
// type, its data and a 4-byte CRC, hence the step of 12 + length; the walk stops once fewer than
// 12 bytes remain.
std::vector<std::string> chunk_types(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    at += 12 + length;
  }
  return types;
}

TEST(PngWriter, EncodesEveryPixelTheSameWayEachTime) {
  const RgbaImage image = pattern(37, 19);
  const auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(*encode_png(image), *png);
  const RgbaImage decoded = test::decode_png(*png);
  EXPECT_EQ(decoded.width, 37u);
  EXPECT_EQ(decoded.height, 19u);
  EXPECT_EQ(decoded.pixels, image.pixels);
  // Only the header, the data and the end: no time or text that would change the bytes.
  for (const std::string& type : chunk_types(*png)) EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;
  EXPECT_EQ(chunk_types(*png).front(), "IHDR");
  EXPECT_EQ(chunk_types(*png).back(), "IEND");
}

TEST(PngWriter, RefusesImagesWithoutPixels) {
  for (auto [w, h] : {std::pair{0u, 0u}, {0u, 4u}, {4u, 0u}}) {
    const auto png = encode_png(RgbaImage{w, h, {}});
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "image has no pixels");
  }
  const auto short_buffer = encode_png(RgbaImage{4, 4, std::vector<std::uint8_t>(60)});
  ASSERT_FALSE(short_buffer);
  EXPECT_EQ(short_buffer.error(), "image holds fewer pixels than its size");
}

TEST(PngWriter, WritesTheFileAtomically) {
  test::TempDir dir;
  const RgbaImage image = pattern(5, 3);
  ASSERT_TRUE(write_png_file(dir / "out.png", image));
  const std::string bytes = test::read_text_file(dir / "out.png");
  EXPECT_EQ(test::decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).pixels, image.pixels);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left behind

  test::write_text_file(dir / "file", "x");
  // The parent of this path is a regular file, so the write must fail and give a message.
  const auto failed = write_png_file(dir / "file" / "out.png", image);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

}  // namespace
}  // namespace kdx
