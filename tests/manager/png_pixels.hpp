#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdx::test {

// The RGBA pixels of a PNG file's bytes, rows top to bottom; no pixels when it does not decode.
struct PngPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
PngPixels decode_png_pixels(const std::string& png);

}  // namespace kdx::test
