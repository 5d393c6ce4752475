/*
 * Decodes a PNG file's bytes, held in a string, into width, height and RGBA pixels; an undecodable
 * file gives the empty result.
 */
#include "png_pixels.hpp"

#include "app/image_decode.hpp"

namespace kdx::test {

PngPixels decode_png_pixels(const std::string& png) {
  auto image = decode_image_rgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  if (!image) return {};
  return {image->width, image->height, std::move(image->rgba)};
}

}  // namespace kdx::test
