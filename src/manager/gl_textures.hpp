#pragma once

// Textures of the window: images the application uploads, held by OpenGL on the window's context.
// Every call runs on the main thread with that context current.

#include <vector>

#include <imgui.h>

#include "app/texture.hpp"

namespace kdx {

class GlTextureUploader final : public TextureUploader {
 public:
  GlTextureUploader() = default;
  // Deletes the textures still waiting for `free_released`; the context must still be current.
  ~GlTextureUploader() override;
  GlTextureUploader(const GlTextureUploader&) = delete;
  GlTextureUploader& operator=(const GlTextureUploader&) = delete;

  // The OpenGL texture name is the handle's id; a handle with id 0 when `rgba` does not hold
  // width * height * 4 bytes or a side is 0.
  TextureHandle upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, TextureFilter filter) override;
  // Keeps the texture until `free_released`: the frame being built may still draw it.
  void release(const TextureHandle& texture) override;
  // Deletes the textures released so far. Call it once the frame built since has been drawn.
  void free_released();

 private:
  std::vector<unsigned int> released_;
};

// The font atlas of the GUI context on the window's context, white with the coverage-to-alpha curve
// of the headless renderer, so text has the same weight in the window and in rendered images.
class GlFontTexture {
 public:
  GlFontTexture() = default;
  ~GlFontTexture();
  GlFontTexture(const GlFontTexture&) = delete;
  GlFontTexture& operator=(const GlFontTexture&) = delete;

  // Builds `atlas` when needed and uploads it, unless this texture already holds it; the atlas then
  // names this texture. Call it before the GUI's new frame.
  void update(ImFontAtlas& atlas);

 private:
  unsigned int texture_ = 0;
  const unsigned char* uploaded_pixels_ = nullptr;
};

}  // namespace kdx
