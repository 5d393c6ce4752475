/*
 * OpenGL side of the window's textures. GlTextureUploader creates RGBA textures and holds back
 * their deletion until free_released. GlFontTexture turns the GUI font atlas's coverage into a
 * white RGBA texture through a temporary uploader, then gives the atlas that texture's name.
 */
#include "manager/gl_textures.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>  // OpenGL 1.2 names such as GL_CLAMP_TO_EDGE; Windows' gl.h stops at 1.1

#include "screens/headless/raster_texture.hpp"
#include "screens/texture_id.hpp"

namespace kdx {

TextureHandle GlTextureUploader::upload(std::string_view, std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba, TextureFilter filter) {
  // A larger side would turn negative in the GLsizei casts passed to glTexImage2D.
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<GLsizei>::max());
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
  // Two tests avoid multiplying width * height * 4. For 2x3, 24 bytes pass: 24/4/2 = 3 and 24 % 8
  // = 0. With 25 bytes, 25/4/2 is also 3, but 25 % 8 = 1, so the upload is refused.
  if (rgba.size() / 4 / width != height || rgba.size() % (std::size_t{4} * width) != 0) return {};
  // The previous binding is read here and bound again after the upload, so the call leaves the
  // bound texture as it found it.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint sampling = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (texture == 0) return {};
  return TextureHandle{texture, width, height};
}

void GlTextureUploader::release(const TextureHandle& texture) {
  if (texture.id != 0) released_.push_back(static_cast<GLuint>(texture.id));
}

void GlTextureUploader::free_released() {
  if (released_.empty()) return;
  glDeleteTextures(static_cast<GLsizei>(released_.size()), released_.data());
  released_.clear();
}

GlTextureUploader::~GlTextureUploader() { free_released(); }

GlFontTexture::~GlFontTexture() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

void GlFontTexture::update(ImFontAtlas& atlas) {
  // The upload is skipped only when the atlas still names this texture and its pixel buffer is the
  // one uploaded. A rebuilt buffer or a different id uploads again.
  if (texture_ != 0 && atlas.IsBuilt() && atlas.TexID == imgui_texture_id(texture_) &&
      atlas.TexPixelsAlpha8 == uploaded_pixels_)
    return;
  unsigned char* coverage = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
  if (coverage == nullptr || width <= 0 || height <= 0) return;
  const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::vector<std::uint8_t> alpha = corrected_font_alpha({coverage, texels});
  std::vector<std::uint8_t> rgba(texels * 4, 255);
  for (std::size_t i = 0; i < texels; ++i) rgba[i * 4 + 3] = alpha[i];
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  // The local uploader has released nothing, so its destructor deletes nothing, and this object
  // owns the new texture.
  GlTextureUploader uploader;
  texture_ = static_cast<unsigned int>(
      uploader.upload("kdx_font_atlas", static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgba,
                      TextureFilter::Linear)
          .id);
  uploaded_pixels_ = coverage;
  atlas.SetTexID(imgui_texture_id(texture_));
}

}  // namespace kdx
