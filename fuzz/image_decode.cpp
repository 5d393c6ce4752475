// PNG and JPEG decoding of stage art and contact sheets.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = kdx::decode_image_rgba(std::span(data, size));
  if (image) {
    if (image->width == 0 || image->height == 0 || image->width > kdx::MAX_IMAGE_SIDE ||
        image->height > kdx::MAX_IMAGE_SIDE || image->pixels.size() != std::size_t{image->width} * image->height * 4)
      __builtin_trap();  // a decoded image is always within bounds and whole
  }
  return 0;
}
