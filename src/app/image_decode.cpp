/*
 * Tells PNG from JPEG by their opening bytes and passes the data to the matching decoder. It also
 * holds the size check and the short-data message that both decoders share.
 */
#include "app/image_decode.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/image_decoders.hpp"

namespace kdx {

tl::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height) {
  // The sides arrive as 64-bit values, so an oversized header value is reported as it stands; a
  // 0x10 or a 5000x1 image is refused.
  if (width == 0 || height == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE)
    return tl::unexpected(
        fmt::format("the image is {}x{} pixels; each side must be 1 to {}", width, height, MAX_IMAGE_SIDE));
  return {};
}

std::string too_short_for_pixels(std::uint64_t width, std::uint64_t height) {
  return fmt::format("the image data is too short to hold its {}x{} pixels", width, height);
}

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Data shorter than the eight signature bytes is not a PNG, so the comparison never reads past
  // its end.
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool has_jpeg_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

tl::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes) {
  if (has_png_signature(bytes)) return decode_png_rgba(bytes);
  if (has_jpeg_signature(bytes)) return decode_jpeg_rgba(bytes);
  return tl::unexpected(std::string("the image is neither a PNG nor a JPEG"));
}

}  // namespace kdx
