/*
 * Feeds hand-built PNG and JPEG files to decode_image_rgba and checks the result. A good file
 * gives its width, height and straight RGBA bytes, four per pixel, row by row; a bad one gives a
 * refusal with a fixed message. The PNG cases cover every colour type, bit depths from 1 to 16, a
 * palette with transparency and Adam7 interlacing. The JPEG cases cover baseline, progressive and
 * arithmetic coding. Refusals cover sides outside 1 to 4096, cut data, image data too short for
 * its size, more than 100 scans, more than 64 MiB to decode, and data that is neither format.
 */
#include "app/image_decode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/byte_span.hpp"
#include "support/image_files.hpp"

namespace kdx {
namespace {

using test::ImageBytes;
using test::JpegOptions;
using test::PngHeader;

// Colour type codes as stored in the PNG header.
constexpr std::uint8_t GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6;

// Joins byte blocks end to end, for example a PLTE chunk followed by a tRNS chunk.
ImageBytes concat(std::initializer_list<ImageBytes> parts) {
  ImageBytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A flat 8x8 block of each value, side by side: a JPEG codes such blocks without loss at quality 100.
ImageBytes flat_blocks(std::initializer_list<std::initializer_list<std::uint8_t>> blocks) {
  // The component count comes from the first block, so all blocks must have the same size. Each
  // block is 8 pixels wide, and pixel x copies block x / 8; in a 16-wide image, x = 11 takes block
  // 1.
  const std::size_t components = blocks.begin()->size();
  const std::size_t width = 8 * blocks.size();
  ImageBytes pixels(width * 8 * components);
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < width; ++x)
      std::copy(blocks.begin()[x / 8].begin(), blocks.begin()[x / 8].end(), pixels.begin() + (y * width + x) * components);
  return pixels;
}

// The RGBA pixel at (x, y).
std::vector<int> pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Offset is (y * width + x) * 4; for x = 2, y = 1 in a 3-wide image that is byte 20.
  auto at = image.pixels.begin() + (std::size_t{y} * image.width + x) * 4;
  return {at[0], at[1], at[2], at[3]};
}

TEST(ImageDecode, EveryPngFormGivesExactStraightRgba) {
  // 3x2 pixels; each case stores the same kind of picture its own way.
  const ImageBytes rgba_pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                  10, 20, 30, 40, 250, 240, 230, 220, 1, 2, 3, 255};
  const ImageBytes rgb_pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 250, 240, 230, 1, 2, 3};
  // RGB stores no alpha, so the same colours come back with alpha 255.
  const ImageBytes opaque = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                             10, 20, 30, 255, 250, 240, 230, 255, 1, 2, 3, 255};
  // A palette of three colours. tRNS gives alpha to indexes 0 and 1 only (0 and 128), so index 2
  // stays opaque.
  const ImageBytes palette = concat({test::png_chunk("PLTE", ImageBytes{10, 20, 30, 200, 100, 50, 0, 255, 0}),
                                     test::png_chunk("tRNS", ImageBytes{0, 128})});
  // For grey, tRNS names the single sample value 7 that becomes fully transparent.
  const ImageBytes grey_transparent = test::png_chunk("tRNS", ImageBytes{0, 7});
  struct Case {
    const char* name;
    PngHeader header;
    ImageBytes rows;
    ImageBytes chunks;
    ImageBytes expected;
  };
  const Case cases[] = {
      {"rgba", {3, 2, 8, RGBA}, test::unfiltered_rows(3, 2, 4, rgba_pixels, false), {}, rgba_pixels},
      {"rgba interlaced", {3, 2, 8, RGBA, 1}, test::unfiltered_rows(3, 2, 4, rgba_pixels, true), {}, rgba_pixels},
      {"rgb", {3, 2, 8, RGB}, test::unfiltered_rows(3, 2, 3, rgb_pixels, false), {}, opaque},
      {"palette with transparency",
       {3, 2, 8, PALETTE},
       {0, 0, 1, 2, 0, 2, 1, 0},
       palette,
       {10, 20, 30, 0, 200, 100, 50, 128, 0, 255, 0, 255, 0, 255, 0, 255, 200, 100, 50, 128, 10, 20, 30, 0}},
      {"grey of one bit", {3, 2, 1, GREY}, {0, 0b10100000, 0, 0b01000000}, {},
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"grey with a transparent value", {3, 1, 8, GREY}, {0, 7, 8, 255}, grey_transparent,
       {7, 7, 7, 0, 8, 8, 8, 255, 255, 255, 255, 255}},
      {"grey and alpha of 16 bits", {2, 1, 16, GREY_ALPHA}, {0, 0x12, 0x34, 0xFF, 0xFF, 0xAB, 0xCD, 0x00, 0x01}, {},
       {0x12, 0x12, 0x12, 0xFF, 0xAB, 0xAB, 0xAB, 0x00}},
  };
  for (const auto& c : cases) {
    auto image = decode_image_rgba(test::png_file(c.header, c.rows, c.chunks));
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, c.header.width) << c.name;
    EXPECT_EQ(image->height, c.header.height) << c.name;
    EXPECT_EQ(image->pixels, c.expected) << c.name;
  }
}

TEST(ImageDecode, AnInterlacedPngOfEverySevenPassesComesOutInPlace) {
  ImageBytes pixels(13 * 11 * 4);
  // At 13x11 every interlace pass holds pixels, and the byte pattern differs per channel, so a
  // pixel put in the wrong place shows.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4);
  auto image = decode_image_rgba(test::png_file({13, 11, 8, RGBA, 1}, test::unfiltered_rows(13, 11, 4, pixels, true)));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, pixels);
}

// Flat blocks lose nothing, so grey must come back exact under all three codings. Colour is
// allowed a drift of up to 2 per channel.
TEST(ImageDecode, JpegGreyIsExactAndColourKeepsItsChannels) {
  const ImageBytes grey = flat_blocks({{0x20}, {0xC0}});
  struct Case {
    const char* name;
    JpegOptions options;
  };
  const Case cases[] = {{"baseline", {}}, {"progressive", {.progressive = true}}, {"arithmetic", {.arithmetic = true}}};
  for (const auto& c : cases) {
    auto image = decode_image_rgba(test::jpeg_file(16, 8, 1, grey, c.options));
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    ASSERT_EQ(image->width, 16u);
    ASSERT_EQ(image->height, 8u);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) {
        const int value = x < 8 ? 0x20 : 0xC0;
        ASSERT_EQ(pixel_at(*image, x, y), (std::vector<int>{value, value, value, 255})) << c.name << " " << x << "," << y;
      }
  }

  auto colour = decode_image_rgba(test::jpeg_file(16, 8, 3, flat_blocks({{200, 40, 90}, {30, 160, 220}})));
  ASSERT_TRUE(colour) << colour.error();
  const std::vector<int> expected[] = {{200, 40, 90, 255}, {30, 160, 220, 255}};
  // Columns 0 and 7 lie in the first block and 8 and 15 in the second, so x / 8 picks the expected
  // colour.
  for (std::uint32_t x : {0u, 7u, 8u, 15u}) {
    auto pixel = pixel_at(*colour, x, 4);
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_LE(std::abs(pixel[channel] - expected[x / 8][channel]), 2) << x << " channel " << channel;
  }
}

TEST(ImageDecode, SidesUpTo4096AreTakenAndOthersRefusedFromTheHeader) {
  // The largest image: 64 MiB of pixels from a small file.
  ImageBytes pixels(std::size_t{4096} * 4096 * 4, 0);
  // The last pixel's green byte, so a pixel buffer filled short of the end would miss it.
  pixels[pixels.size() - 3] = 77;
  auto largest = decode_image_rgba(test::png_file({4096, 4096}, test::unfiltered_rows(4096, 4096, 4, pixels, false)));
  ASSERT_TRUE(largest) << largest.error();
  EXPECT_EQ(largest->width, 4096u);
  EXPECT_EQ(largest->height, 4096u);
  EXPECT_EQ(pixel_at(*largest, 4095, 4095), (std::vector<int>{0, 77, 0, 0}));
  // Frees the 64 MiB buffer before the JPEG case.
  pixels = {};

  auto largest_jpeg = decode_image_rgba(
      test::jpeg_file(4096, 4096, 1, ImageBytes(std::size_t{4096} * 4096, 90), {.quality = 75, .progressive = true}));
  ASSERT_TRUE(largest_jpeg) << largest_jpeg.error();
  EXPECT_EQ(pixel_at(*largest_jpeg, 4095, 4095), (std::vector<int>{90, 90, 90, 255}));

  struct Case {
    std::uint32_t width, height;
  };
  // The refusal repeats the header's width and height as given, including 0 and 0xFFFFFFFF.
  for (const Case c : {Case{4097, 1}, Case{1, 4097}, Case{0, 0}, Case{0, 5}, Case{5, 0}, Case{0xFFFFFFFF, 1}}) {
    // The header alone: refused before any image data is looked at.
    auto image = decode_image_rgba(test::png_file({c.width, c.height}, ImageBytes{}));
    ASSERT_FALSE(image) << c.width << "x" << c.height;
    EXPECT_EQ(image.error(), "the image is " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " pixels; each side must be 1 to 4096");
  }
  // A JPEG with a side over 4096 gets the same message as a PNG.
  for (const Case c : {Case{4097, 1}, Case{1, 4097}}) {
    auto image = decode_image_rgba(test::jpeg_file(c.width, c.height, 1, ImageBytes(std::size_t{c.width} * c.height, 0)));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), "the image is " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " pixels; each side must be 1 to 4096");
  }
}

TEST(ImageDecode, DataCutShortAnywhereIsRefused) {
  ImageBytes pixels(64 * 48 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const ImageBytes png = test::png_file({64, 48}, test::unfiltered_rows(64, 48, 4, pixels, false));
  ImageBytes rgb(64 * 48 * 3);
  // The RGB input reuses the first 64*48*3 bytes of the RGBA pattern.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = pixels[i];
  const ImageBytes jpeg = test::jpeg_file(64, 48, 3, rgb, {.quality = 90});
  const ImageBytes progressive = test::jpeg_file(64, 48, 3, rgb, {.quality = 90, .progressive = true});

  for (const ImageBytes* file : {&png, &jpeg, &progressive}) {
    ASSERT_TRUE(decode_image_rgba(*file));
    // Cuts run from one byte short down to three bytes, and each of them must be refused.
    for (std::size_t keep : {file->size() - 1, file->size() - 2, file->size() - 13, file->size() / 2,
                             file->size() / 4, std::size_t{40}, std::size_t{9}, std::size_t{3}}) {
      ImageBytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(keep));
      auto image = decode_image_rgba(cut);
      EXPECT_FALSE(image) << "kept " << keep << " of " << file->size();
    }
  }
  auto damaged = decode_image_rgba(ImageBytes(jpeg.begin(), jpeg.end() - 2));
  ASSERT_FALSE(damaged);
  // rfind at 0 checks only the prefix, since a detail follows it.
  EXPECT_EQ(damaged.error().rfind("the JPEG data is damaged: ", 0), 0u) << damaged.error();
  auto cut_png = decode_image_rgba(ImageBytes(png.begin(), png.end() - 5));
  ASSERT_FALSE(cut_png);
  EXPECT_EQ(cut_png.error(), "the PNG data is damaged: the data ends early");
}

TEST(ImageDecode, DecompressionBombsAreRefused) {
  // A few bytes of image data claiming the largest image: refused before any pixel buffer.
  const ImageBytes tiny_rows(100, 0);
  auto png = decode_image_rgba(test::png_file({4096, 4096}, tiny_rows));
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error(), "the image data is too short to hold its 4096x4096 pixels");

  const ImageBytes big = test::jpeg_file(4096, 4096, 1, ImageBytes(std::size_t{4096} * 4096, 0), {.quality = 50});
  // A JPEG cut to its first 4000 bytes gets the same size refusal as the PNG.
  auto jpeg = decode_image_rgba(ImageBytes(big.begin(), big.begin() + 4000));
  ASSERT_FALSE(jpeg);
  EXPECT_EQ(jpeg.error(), "the image data is too short to hold its 4096x4096 pixels");

  // Each coefficient coded in its own scans, twice over: 127 scans of a sound file.
  JpegOptions many_scans{.scans = {{0, 0, 0, 0}}};
  for (int k = 1; k < 64; ++k) many_scans.scans.push_back({k, k, 0, 1});
  for (int k = 1; k < 64; ++k) many_scans.scans.push_back({k, k, 1, 0});
  const ImageBytes scans = test::jpeg_file(16, 8, 1, flat_blocks({{0x20}, {0xC0}}), many_scans);
  // The file is otherwise sound, so only the scan count refuses it.
  auto slow = decode_image_rgba(scans);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "the JPEG has more than 100 scans");

  // A progressive image whose coefficients alone would pass the decoder's 64 MiB.
  const ImageBytes colour = test::jpeg_file(4096, 4096, 3, ImageBytes(std::size_t{4096} * 4096 * 3, 128),
                                            {.quality = 50, .progressive = true});
  // Each side is within 4096, so only the memory needed for the progressive coefficients refuses
  // it.
  auto heavy = decode_image_rgba(colour);
  ASSERT_FALSE(heavy);
  EXPECT_EQ(heavy.error(), "the JPEG needs more than 64 MiB to decode");
}

TEST(ImageDecode, OtherDataIsNoImage) {
  for (std::string_view data : {std::string_view(""), std::string_view("GIF89a\x01\x00"), std::string_view("\x89PNG"),
                                std::string_view("\xFF\xD8"), std::string_view("not an image at all")}) {
    // Empty data, a GIF signature, a partial PNG signature, a lone JPEG start marker and plain
    // text all fail the format check.
    auto image = decode_image_rgba(test::byte_span(data));
    ASSERT_FALSE(image) << data;
    EXPECT_EQ(image.error(), "the image is neither a PNG nor a JPEG");
  }
  // The full eight-byte PNG signature passes the format check, but no header chunk follows it.
  auto header_only = decode_image_rgba(test::byte_span("\x89PNG\r\n\x1a\n"));
  ASSERT_FALSE(header_only);
  EXPECT_EQ(header_only.error(), "the PNG does not begin with its header chunk");
}

}  // namespace
}  // namespace kdx
