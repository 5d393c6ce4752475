#pragma once
// The headless renderer's scalar triangle filler: ImGui's draw data in, exact RGBA pixels out, the
// same in every build.

#include <array>
#include <cstdint>
#include <vector>

#include <imgui.h>

#include "base/rgba_image.hpp"
#include "screens/headless/raster_texture.hpp"

namespace kdx {

// Every pixel starts opaque in this colour.
inline constexpr std::array<std::uint8_t, 4> RENDER_CLEAR_COLOR{12, 13, 16, 255};

// Images are at most this wide and high; a larger size is cut to it.
inline constexpr std::uint32_t MAX_RENDER_SIDE = 2147483647;

// Fills the triangles of `draw_data`, in order, into a `width` x `height` image cleared to
// RENDER_CLEAR_COLOR: each mesh cut to its clip rectangle, textured from `textures` (no texture or
// an unknown one draws white), blended source-over with premultiplied alpha. A pixel whose centre
// lies on an edge two triangles share is filled by one of them only (the top-left rule). Paint
// callbacks, triangles with an index outside their vertex buffer and triangles with a corner that
// is not a finite number are skipped. Every pixel stays opaque.
RgbaImage rasterise_draw_data(const ImDrawData& draw_data, const RasterTextureTable& textures, std::uint32_t width,
                              std::uint32_t height);

}  // namespace kdx
