#pragma once
// PNG and JPEG files built in tests, down to single chunks, so that decoders meet both sound
// and hostile images.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kdx::test {

using ImageBytes = std::vector<std::uint8_t>;

// One PNG chunk: length, type, data and CRC.
ImageBytes png_chunk(std::string_view type, std::span<const std::uint8_t> data);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 6;  // RGBA
  std::uint8_t interlace = 0;
};

// The signature, the header, `chunks_before_data` (complete chunks, such as a palette), one data
// chunk holding `rows` compressed with zlib, and the end chunk.
ImageBytes png_file(const PngHeader& header, std::span<const std::uint8_t> rows,
                    std::span<const std::uint8_t> chunks_before_data = {});

// The rows of an image of whole-byte pixels as a PNG stores them unfiltered: each row led by filter
// byte 0, and for an interlaced image the seven passes in order.
ImageBytes unfiltered_rows(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel,
                           std::span<const std::uint8_t> pixels, bool interlaced);

// One scan of a progressive grey JPEG: the coefficients it codes and its approximation bits.
struct JpegScan {
  int first_coefficient;
  int last_coefficient;
  int high_bit;
  int low_bit;
};

struct JpegOptions {
  int quality = 100;
  bool progressive = false;
  bool arithmetic = false;
  std::vector<JpegScan> scans;  // a scan script of its own (grey images only)
};

// A JPEG of `components` 1 (grey) or 3 (RGB, no chroma subsampling) from 8-bit pixels.
ImageBytes jpeg_file(std::uint32_t width, std::uint32_t height, int components, std::span<const std::uint8_t> pixels,
                     const JpegOptions& options = {});

}  // namespace kdx::test
