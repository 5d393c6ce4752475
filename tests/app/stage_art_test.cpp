/*
 * Checks the stage-art texture cache reached through load_stage_art_texture. Images are decoded
 * and uploaded through the fixture's texture service, which records each uploaded name and each
 * released id. Results are kept in app.art_textures and are found again by key and by the content
 * of the bytes. Images past the size bounds, damaged or empty get no texture, nothing is decoded
 * while no uploader is set, and refresh releases what the cache holds.
 */
#include <gtest/gtest.h>

#include "app/state/manager_app.hpp"
#include "app/state/placeholder_art.hpp"
#include "app_fixture.hpp"
#include "support/heap_peak.hpp"
#include "support/image_files.hpp"

namespace kdx {
namespace {

using test::ImageBytes;

class StageArt : public ::testing::Test, protected test::AppFixture {
 protected:
  // Builds a PNG with one byte per pixel, every byte 90. An 8x8 image carries 64 pixel bytes, and
  // 4096x4096 carries 16,777,216.
  static SharedBytes grey_png(std::uint32_t width, std::uint32_t height) {
    ImageBytes pixels(std::size_t{width} * height, 90);
    return SharedBytes(test::png_file({width, height, 8, 0}, test::unfiltered_rows(width, height, 1, pixels, false)));
  }
};

TEST_F(StageArt, TheLargestImageIsUploadedOnceAndCachedByKeyAndDigest) {
  SharedBytes largest = grey_png(4096, 4096);
  auto texture = app.load_stage_art_texture("stage_s", largest);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 4096u);
  EXPECT_EQ(texture->height, 4096u);
  // The uploaded name is the key with "kdx_contact_sheet_" in front of it.
  EXPECT_EQ(textures.uploaded, std::vector<std::string>{"kdx_contact_sheet_stage_s"});

  // A hit neither decodes nor uploads, also through a copy of the bytes.
  SharedBytes copy = largest;
  auto hit = app.load_stage_art_texture("stage_s", copy);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, texture->id);
  EXPECT_EQ(textures.uploaded.size(), 1u);

  // New art under the same key (an updated stage) is never answered with the old texture.
  auto updated = app.load_stage_art_texture("stage_s", SharedBytes(make_placeholder_art_jpeg()));
  ASSERT_TRUE(updated);
  EXPECT_NE(updated->id, texture->id);
  EXPECT_EQ(updated->width, 320u);
  EXPECT_EQ(app.art_textures.size(), 2u);
}

TEST_F(StageArt, ImagesOutsideTheBoundsOrDamagedGetNoTexture) {
  const ImageBytes cut = test::png_file({64, 48}, test::unfiltered_rows(64, 48, 1, ImageBytes(64 * 48, 1), false));
  // Each case is refused for its own reason: a width of 4097 is one past 4096; 0x0 has no pixels;
  // "truncated" drops the last 5 bytes of a valid image; "bomb" declares 4096x4096 but carries
  // only 100 zero bytes; and the last case holds no bytes at all.
  const std::vector<std::pair<const char*, SharedBytes>> refused = {
      {"4097 wide", SharedBytes(test::png_file({4097, 1, 8, 0}, ImageBytes{}))},
      {"0x0", SharedBytes(test::png_file({0, 0, 8, 0}, ImageBytes{}))},
      {"truncated", SharedBytes(ImageBytes(cut.begin(), cut.end() - 5))},
      {"bomb", SharedBytes(test::png_file({4096, 4096}, ImageBytes(100, 0)))},
      {"empty", SharedBytes()},
  };
  for (const auto& [name, bytes] : refused) {
    EXPECT_FALSE(app.load_stage_art_texture(name, bytes)) << name;
  }
  // A refusal leaves behind no upload and no cache entry.
  EXPECT_TRUE(textures.uploaded.empty());
  EXPECT_TRUE(app.art_textures.empty());
}

// The largest image there is, cut short: it passes the size checks and fails only once its pixels,
// 64 MiB of them, are being decoded.
TEST_F(StageArt, ADamagedImageIsDecodedOnceUntilItsBytesChange) {
  if (!test::HeapPeak::measures()) GTEST_SKIP() << "decoding is seen by its memory, measured in sanitized builds";
  constexpr std::uint32_t kSide = 4096;
  // 4096 * 4096 * 4 = 67,108,864 bytes, or 64 MiB. It is computed in 64 bits.
  constexpr std::uint64_t kPixelBytes = std::uint64_t{kSide} * kSide * 4;
  ImageBytes pixels(std::size_t{kSide} * kSide);
  // Each pixel is its column XOR its row, cut to a byte, which gives the image varied content.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i % kSide) ^ (i / kSide));
  const ImageBytes whole = test::jpeg_file(kSide, kSide, 1, pixels);
  const auto cut_at = [&](std::size_t size) { return SharedBytes(ImageBytes(whole.begin(), whole.begin() + size)); };
  const SharedBytes cut = cut_at(whole.size() / 2);

  const auto decoded_bytes = [&](const SharedBytes& image) {
    test::HeapPeak peak;
    EXPECT_FALSE(app.load_stage_art_texture("preview_s_1", image));
    return peak.bytes();
  };
  // The first decode must reach the full 64 MiB. A fresh buffer with the same bytes must peak
  // under kPixelBytes / 64 = 1 MiB, which shows the failure is remembered by content and not by
  // buffer. A cut one byte longer has other content under the same key, so it is decoded in full
  // again.
  EXPECT_GE(decoded_bytes(cut), kPixelBytes);
  EXPECT_LT(decoded_bytes(SharedBytes(ImageBytes(cut.span().begin(), cut.span().end()))), kPixelBytes / 64)
      << "the same damaged bytes were decoded again";
  EXPECT_GE(decoded_bytes(cut_at(whole.size() / 2 + 1)), kPixelBytes) << "other bytes under the key were not decoded";
  EXPECT_TRUE(textures.uploaded.empty());
}

TEST_F(StageArt, WithoutAnUploaderNothingIsDecoded) {
  // With the uploader cleared, the load fails and nothing is cached.
  app.services.textures = nullptr;
  EXPECT_FALSE(app.load_stage_art_texture("stage_s", SharedBytes(make_placeholder_art_jpeg())));
  EXPECT_TRUE(app.art_textures.empty());
}

TEST_F(StageArt, ARefreshReleasesEveryCachedTexture) {
  auto first = app.load_stage_art_texture("stage_s", SharedBytes(make_placeholder_art_jpeg()));
  auto second = app.load_stage_art_texture("preview_s_1", grey_png(8, 8));
  ASSERT_TRUE(first && second);
  app.refresh();
  EXPECT_TRUE(app.art_textures.empty());
  // The textures are released in the reverse of the order they were loaded: second first, then
  // first.
  EXPECT_EQ(textures.released, (std::vector<std::uint64_t>{second->id, first->id}));
}

}  // namespace
}  // namespace kdx
