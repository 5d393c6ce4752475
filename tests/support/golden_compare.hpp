#pragma once
// Rendered images compared with the images kept under tests/.
//
// One machine draws the same pixels on every run, but not every processor draws quite the same:
// Dear ImGui places each anti-aliased edge with the SSE approximate reciprocal square root
// (rsqrtss), whose low bits differ between processor makers, so an edge pixel may come out one level
// apart. An image therefore matches its golden when it has the same size and no channel of any pixel
// differs by more than one level; every real change of the drawing (a moved line, a recoloured area or
// pixel, another size) differs by more. scripts/compare-png-pixels.py applies the same rule.

#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

#include "base/rgba_image.hpp"

namespace kdx::test {

// The levels a channel of a pixel may differ by.
inline constexpr int kGoldenTolerance = 1;

struct PixelDifference {
  std::size_t pixels = 0;  // pixels with any channel different
  int largest = 0;         // the largest difference of one channel, in levels
};

// How two images of the same size differ.
PixelDifference pixel_difference(const RgbaImage& image, const RgbaImage& golden);

// Success when `image` matches `golden`; otherwise names the image and says how many pixels differ
// and by how much at most, or that the sizes differ.
::testing::AssertionResult matches_golden(std::string_view name, const RgbaImage& image, const RgbaImage& golden);

}  // namespace kdx::test
