#pragma once
// PNG and JPEG images (stage art, contact sheets, the program's own icon) decoded into the pixels
// the texture uploader takes, with every size bounded before a pixel buffer exists.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "base/rgba_image.hpp"

namespace kdx {

// The longest side, in pixels, of an image that is decoded.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 4096;

// Decodes a PNG or a JPEG, told apart by their first bytes, into pixels of straight (not
// premultiplied) alpha. Refused with a message: a side of 0 or above MAX_IMAGE_SIDE (read from the
// header before any pixel buffer is allocated), data too short to hold the pixels its header
// claims, data that ends early or that the decoder finds damaged, and a JPEG of more scans than
// any encoder writes.
tl::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes);

}  // namespace kdx
