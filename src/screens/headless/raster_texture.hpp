#pragma once
// The textures the headless renderer samples: the font atlas and the images uploaded through the
// application core's texture interface, all held as premultiplied RGBA.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "app/texture.hpp"

namespace kdx {

struct RasterTexture {
  std::vector<std::uint8_t> pixels;  // premultiplied RGBA, 4 bytes a texel, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool nearest = false;  // nearest-neighbour sampling; bilinear otherwise
};

// The alpha text is drawn with for a glyph coverage of `coverage` / 255: coverage raised to the
// power 0.55, times 255, plus 0.5, truncated. The window's renderer uploads the same values, so
// text looks the same in both.
std::uint8_t font_coverage_alpha(std::uint8_t coverage);

// `font_coverage_alpha` of every texel of an alpha-8 font atlas.
std::vector<std::uint8_t> corrected_font_alpha(std::span<const std::uint8_t> coverage);

// The headless renderer's texture table. It hands out handles for uploads and takes the font
// atlas of a context, and the rasteriser looks textures up by ImGui's texture id.
class RasterTextureTable final : public TextureUploader {
 public:
  // A handle with id 0 when `rgba` does not hold width * height * 4 bytes.
  TextureHandle upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, TextureFilter filter) override;

  // Builds `atlas` when it is not built yet, stores its corrected texture as premultiplied white and
  // gives the atlas that texture's id. An atlas already registered and unchanged is left as it is.
  void register_font_atlas(ImFontAtlas& atlas);

  // The texture of an ImGui texture id, or none.
  const RasterTexture* find(ImTextureID id) const;

 private:
  std::uint64_t add(RasterTexture texture);

  std::unordered_map<std::uint64_t, RasterTexture> textures_;
  std::uint64_t next_id_ = 1;
  std::uint64_t atlas_id_ = 0;
  const unsigned char* atlas_pixels_ = nullptr;
};

}  // namespace kdx
