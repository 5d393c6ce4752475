#pragma once
// PNG files of rendered images: 8-bit RGBA, one fixed compression level and filter choice, and no
// time or text chunks, so one image always gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "screens/headless/rasteriser.hpp"

namespace kdx {

// The PNG file of `image`; an image without pixels cannot be a PNG and fails.
tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);

// Encodes `image` and replaces `path` with it atomically.
tl::expected<void, std::string> write_png_file(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace kdx
