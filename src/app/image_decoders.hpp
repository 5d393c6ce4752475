#pragma once
// The format decoders behind decode_image_rgba, and the checks they share.

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "app/image_decode.hpp"

namespace kdx {

// Both sides between 1 and MAX_IMAGE_SIDE.
tl::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height);

// A refusal of data that cannot hold the pixels its header claims.
std::string too_short_for_pixels(std::uint64_t width, std::uint64_t height);

bool has_png_signature(std::span<const std::uint8_t> bytes);
bool has_jpeg_signature(std::span<const std::uint8_t> bytes);

tl::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes);
tl::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes);

}  // namespace kdx
