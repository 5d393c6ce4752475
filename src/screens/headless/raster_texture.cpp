/*
 * Holds the headless renderer's textures in a map keyed by ids from a counter that starts at 1.
 * upload premultiplies RGBA images, and register_font_atlas maps the atlas's alpha-8 coverage
 * through the coverage curve into premultiplied white texels and gives the atlas that texture's
 * id. No texture is ever given id 0, so atlas_id_ 0 means no atlas is registered.
 */
#include "screens/headless/raster_texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "screens/texture_id.hpp"

namespace kdx {

namespace {

std::array<std::uint8_t, 256> make_coverage_table() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const float coverage = static_cast<float>(i) / 255.0f;
    // Coverage 128 gives about 0.502 to the power 0.55, about 0.685, times 255 plus 0.5, about
    // 175.1, which truncates to 175; 0 stays 0 and 255 clamps to 255.
    const float alpha = std::pow(coverage, 0.55f) * 255.0f + 0.5f;
    table[i] = static_cast<std::uint8_t>(std::fmin(std::fmax(alpha, 0.0f), 255.0f));
  }
  return table;
}

std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  // Rounds to nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

}  // namespace

std::uint8_t font_coverage_alpha(std::uint8_t coverage) {
  // The table is built once, on the first call.
  static const std::array<std::uint8_t, 256> table = make_coverage_table();
  return table[coverage];
}

std::vector<std::uint8_t> corrected_font_alpha(std::span<const std::uint8_t> coverage) {
  std::vector<std::uint8_t> alpha(coverage.size());
  for (std::size_t i = 0; i < coverage.size(); ++i) alpha[i] = font_coverage_alpha(coverage[i]);
  return alpha;
}

TextureHandle RasterTextureTable::upload(std::string_view, std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba, TextureFilter filter) {
  const std::uint64_t texels = std::uint64_t{width} * height;
  // The overflow check comes before texels * 4 is compared; a mismatch returns the default handle.
  if (texels > std::numeric_limits<std::size_t>::max() / 4 || rgba.size() != texels * 4) return {};
  RasterTexture texture;
  texture.width = width;
  texture.height = height;
  texture.nearest = filter == TextureFilter::Nearest;
  texture.pixels.resize(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint8_t alpha = rgba[i + 3];
    texture.pixels[i] = premultiply(rgba[i], alpha);
    texture.pixels[i + 1] = premultiply(rgba[i + 1], alpha);
    texture.pixels[i + 2] = premultiply(rgba[i + 2], alpha);
    texture.pixels[i + 3] = alpha;
  }
  return {add(std::move(texture)), width, height};
}

void RasterTextureTable::register_font_atlas(ImFontAtlas& atlas) {
  // Re-registration happens only when the atlas is unbuilt, nothing is registered yet, or the
  // atlas's id or pixel pointer differs from what was stored.
  if (atlas.IsBuilt() && atlas_id_ != 0 && atlas.TexID == imgui_texture_id(atlas_id_) &&
      atlas.TexPixelsAlpha8 == atlas_pixels_)
    return;
  unsigned char* coverage = nullptr;
  int width = 0, height = 0;
  // GetTexDataAsAlpha8 builds the atlas first when it is not built.
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
  RasterTexture texture;
  texture.width = static_cast<std::uint32_t>(std::max(width, 0));
  texture.height = static_cast<std::uint32_t>(std::max(height, 0));
  const std::size_t texels = std::size_t{texture.width} * texture.height;
  const std::vector<std::uint8_t> alpha =
      coverage ? corrected_font_alpha({coverage, texels}) : std::vector<std::uint8_t>{};
  texture.pixels.resize(alpha.size() * 4);
  for (std::size_t i = 0; i < alpha.size(); ++i)
    std::fill_n(texture.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, alpha[i]);
  // The previous atlas texture is dropped; erasing id 0 removes nothing.
  textures_.erase(atlas_id_);
  atlas_id_ = add(std::move(texture));
  atlas_pixels_ = coverage;
  atlas.SetTexID(imgui_texture_id(atlas_id_));
}

const RasterTexture* RasterTextureTable::find(ImTextureID id) const {
  const auto found = textures_.find(texture_handle_id(id));
  return found == textures_.end() ? nullptr : &found->second;
}

std::uint64_t RasterTextureTable::add(RasterTexture texture) {
  const std::uint64_t id = next_id_++;
  textures_.emplace(id, std::move(texture));
  return id;
}

}  // namespace kdx
