/*
 * Measures how far a rendered RGBA image is from its golden and turns the result into a gtest
 * assertion. matches_golden checks the sizes first, then lets pixel_difference count the differing
 * pixels and find the largest channel difference.
 */
#include "support/golden_compare.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kdx::test {

PixelDifference pixel_difference(const RgbaImage& image, const RgbaImage& golden) {
  PixelDifference difference;
  // Only bytes both buffers hold are compared, and a trailing partial pixel is skipped.
  const std::size_t bytes = std::min(image.pixels.size(), golden.pixels.size());
  for (std::size_t pixel = 0; pixel + 4 <= bytes; pixel += 4) {
    int largest = 0;
    for (std::size_t channel = pixel; channel < pixel + 4; ++channel)
      largest = std::max(largest, std::abs(int{image.pixels[channel]} - int{golden.pixels[channel]}));
    // Example: channels differing by 0, 2, 0 and 1 count this pixel once and raise largest to 2.
    difference.pixels += largest > 0;
    difference.largest = std::max(difference.largest, largest);
  }
  return difference;
}

::testing::AssertionResult matches_golden(std::string_view name, const RgbaImage& image, const RgbaImage& golden) {
  if (image.width != golden.width || image.height != golden.height)
    return ::testing::AssertionFailure() << name << ": " << image.width << "x" << image.height
                                         << " pixels, the golden " << golden.width << "x" << golden.height;
  const PixelDifference difference = pixel_difference(image, golden);
  // Only the largest difference decides, so any number of pixels may be one level off and still
  // match.
  if (difference.largest <= kGoldenTolerance) return ::testing::AssertionSuccess();
  // The count only picks the wording of the failure message.
  const std::string pixels = difference.pixels == 1 ? "1 pixel differs"
                                                    : std::to_string(difference.pixels) + " pixels differ";
  return ::testing::AssertionFailure() << name << ": " << pixels << " from the golden, by up to "
                                       << difference.largest << " levels";
}

}  // namespace kdx::test
