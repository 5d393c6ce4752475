/*
 * Keeps the GPU textures of stage contact sheets cached by stage key plus image digest, and
 * remembers images that failed to decode so they are not decoded again. drop_art_textures releases
 * the textures and forgets both sets.
 */
#include <fmt/format.h>

#include "app/image_decode.hpp"
#include "app/state/manager_app.hpp"

namespace kdx {

std::optional<TextureHandle> ManagerApp::load_stage_art_texture(std::string_view key, const SharedBytes& image) {
  if (!services.textures) return std::nullopt;
  // The digest keeps a stage's new art apart from the art it had before an update.
  std::string cache_key = fmt::format("{}_{}", key, image.sha256());
  if (auto cached = art_textures.find(cache_key); cached != art_textures.end()) return cached->second;
  if (undecodable_art.contains(cache_key)) return std::nullopt;
  auto decoded = decode_image_rgba(image.span());
  if (!decoded) {
    undecodable_art.insert(std::move(cache_key));
    return std::nullopt;
  }
  TextureHandle texture = services.textures->upload(fmt::format("kdx_contact_sheet_{}", key), decoded->width,
                                                    decoded->height, decoded->pixels, TextureFilter::Linear);
  // A zero texture id counts as a failed upload and is not cached, so a later call tries again.
  if (texture.id == 0) return std::nullopt;
  art_textures.emplace(std::move(cache_key), texture);
  return texture;
}

void ManagerApp::drop_art_textures() {
  if (services.textures)
    for (const auto& [key, texture] : art_textures) services.textures->release(texture);
  art_textures.clear();
  undecodable_art.clear();
}

}  // namespace kdx
