#pragma once
// The headless renderer's scalar triangle filler: ImGui's draw data in, exact RGBA pixels out, the
// same in every build.

#include <array>
#include <cstdint>
#include <vector>

#include <imgui.h>

#include "screens/headless/raster_texture.hpp"

namespace kdx {

// An image of 8-bit RGBA pixels, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const;
};

// Every pixel starts opaque in this colour.
inline constexpr std::array<std::uint8_t, 4> RENDER_CLEAR_COLOR{12, 13, 16, 255};

// Images are at most this wide and high; a larger size is cut to it.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 2147483647;

// Fills the triangles of `draw_data`, in order, into a `width` x `height` image cleared to
// RENDER_CLEAR_COLOR: each mesh cut to its clip rectangle, textured from `textures` (no texture or
// an unknown one draws white), blended source-over with premultiplied alpha. Paint callbacks and
// triangles with an index outside their vertex buffer are skipped. Every pixel stays opaque.
RgbaImage rasterise_draw_data(const ImDrawData& draw_data, const RasterTextureTable& textures, std::uint32_t width,
                              std::uint32_t height);

}  // namespace kdx
