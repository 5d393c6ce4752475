#pragma once
// Textures as the application core sees them: an upload of RGBA pixels gives back a handle that the
// window (OpenGL) or the headless renderer (its own texture table) resolves when it draws.

#include <cstdint>
#include <span>
#include <string_view>

namespace kdx {

// How a texture is sampled when drawn at another size than its own.
enum class TextureFilter { Nearest, Linear };

struct TextureHandle {
  std::uint64_t id = 0;  // never 0 for a texture that exists
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  // `rgba` holds width * height * 4 bytes, rows top to bottom, straight (not premultiplied) alpha.
  virtual TextureHandle upload(std::string_view name, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba, TextureFilter filter) = 0;
  // Frees a texture that is no longer drawn. The frame being built may still name it, so the
  // texture must stay valid until that frame has been drawn. An uploader that keeps its textures
  // for its own lifetime does nothing here.
  virtual void release(const TextureHandle& texture) { static_cast<void>(texture); }
};

}  // namespace kdx
