#pragma once
// An ImGui context without a window: passes run on a fixed display size and the last pass's draw
// data is filled into pixels by the headless rasteriser.

#include <cstdint>
#include <functional>

#include <imgui.h>

#include "screens/headless/raster_texture.hpp"
#include "screens/headless/rasteriser.hpp"

namespace kdx {

class HeadlessContext {
 public:
  // A fresh context with ImGui's default options on a display of width x height points (one pixel
  // a point), keyboard navigation on and no settings file. With `shared_atlas` the context draws
  // with that font atlas, which must outlive it.
  HeadlessContext(std::uint32_t width, std::uint32_t height, ImFontAtlas* shared_atlas = nullptr);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  ImGuiContext* context() const { return context_; }
  // The context's input and options; events for the next pass go here.
  ImGuiIO& io();
  RasterTextureTable& textures() { return textures_; }

  // One pass: the font atlas registered, a new frame, `body`, and the frame rendered.
  void run_pass(const std::function<void()>& body);

  // The pixels of the last pass (RENDER_CLEAR_COLOR before any pass).
  RgbaImage rasterise() const;
  // The draw data of the last pass, or none before any pass.
  const ImDrawData* draw_data() const;

 private:
  ImGuiContext* context_;
  RasterTextureTable textures_;
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace kdx
