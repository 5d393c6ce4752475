#pragma once
// An image of 8-bit RGBA pixels: what the image decoders give, the texture uploaders take and the
// headless renderer writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kdx {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom

  // The pixel at column `x` of row `y`; both must lie inside the image.
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }
};

}  // namespace kdx
