// The headless rasteriser over arbitrary meshes: any float (NaN, infinite, huge) in positions,
// texture coordinates and clip rectangles, and any index, must fill pixels only inside the image
// and keep every pixel opaque.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <imgui.h>

#include "screens/headless/rasteriser.hpp"
#include "screens/texture_id.hpp"

namespace {

// A cursor over the fuzz bytes. Once the bytes run out, each take still returns a value, filled
// with zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  template <typename T>
  T take() {
    T value{};
    // at_ can pass size_ because it always advances by the full size. Clamping both terms keeps
    // the subtraction from wrapping. For example, with 5 bytes and at_ 4, take<float> copies 1
    // byte; the next take copies 0.
    const std::size_t n = std::min(sizeof(T), size_ - std::min(at_, size_));
    std::memcpy(&value, data_ + at_, n);
    // The cursor advances by the full size even on a short read, so empty() stays true from then
    // on.
    at_ += sizeof(T);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Sides run from 0 to 47, so zero-width and zero-height images are exercised too.
  const std::uint32_t width = in.take<std::uint8_t>() % 48, height = in.take<std::uint8_t>() % 48;
  kdx::RasterTextureTable textures;
  // A 2x2 RGBA texture whose alphas are 255, 128, 0 and 255, so sampling meets opaque,
  // half-transparent and fully transparent texels.
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
  const kdx::TextureHandle texture =
      textures.upload("fuzz", 2, 2, texels, in.take<std::uint8_t>() & 1 ? kdx::TextureFilter::Nearest : kdx::TextureFilter::Linear);

  ImDrawList list(nullptr);
  const int vertex_count = in.take<std::uint8_t>() % 16;
  for (int i = 0; i < vertex_count; ++i) {
    ImDrawVert v;
    v.pos = ImVec2(in.take<float>(), in.take<float>());
    v.uv = ImVec2(in.take<float>(), in.take<float>());
    v.col = in.take<ImU32>();
    list.VtxBuffer.push_back(v);
  }
  const int index_count = in.take<std::uint8_t>() % 32;
  // Indices up to 23 can exceed the at most 15 vertices, so out-of-range indices reach the
  // rasteriser.
  for (int i = 0; i < index_count; ++i) list.IdxBuffer.push_back(in.take<ImDrawIdx>() % 24);
  while (!in.empty() && list.CmdBuffer.Size < 4) {
    ImDrawCmd command;
    command.ClipRect = ImVec4(in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>());
    command.TextureId = in.take<std::uint8_t>() & 1 ? kdx::imgui_texture_id(texture) : nullptr;
    // VtxOffset up to 7, IdxOffset up to 39 and ElemCount up to 39 can each point past the buffers
    // filled above.
    command.VtxOffset = in.take<std::uint8_t>() % 8;
    command.IdxOffset = in.take<std::uint8_t>() % 40;
    command.ElemCount = in.take<std::uint8_t>() % 40;
    list.CmdBuffer.push_back(command);
  }
  ImDrawList* lists[] = {&list};
  ImDrawData draw_data;
  // The draw data is assembled by hand from the single list, with no ImGui frame behind it.
  draw_data.Valid = true;
  draw_data.CmdLists = lists;
  draw_data.CmdListsCount = 1;

  const kdx::RgbaImage image = kdx::rasterise_draw_data(draw_data, textures, width, height);
  if (image.pixels.size() != std::size_t{width} * height * 4) __builtin_trap();
  // Every fourth byte from index 3 is an alpha value, and each must be fully opaque whatever the
  // mesh drew.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) __builtin_trap();
  return 0;
}
