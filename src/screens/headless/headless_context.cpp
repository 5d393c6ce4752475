/*
 * Runs ImGui frames without a window and turns their output into pixels. The constructor builds a
 * context sized to the clamped display and leaves the caller's current context in place; run_pass
 * makes this context current only for the frame; draw_data and rasterise read the last rendered
 * frame, and rasterise draws it with the textures that run_pass registered.
 */
#include "screens/headless/headless_context.hpp"

#include <algorithm>

#include <imgui_internal.h>

namespace kdx {

namespace {

// Makes a context current for one scope and restores the previous one.
class CurrentContext {
 public:
  // The guard restores the previous context even if `body` throws.
  explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

HeadlessContext::HeadlessContext(std::uint32_t width, std::uint32_t height, ImFontAtlas* shared_atlas)
    : width_(std::min(width, MAX_RENDER_SIDE)), height_(std::min(height, MAX_RENDER_SIDE)) {
  // CreateContext can make the new context current, so the caller's context is saved and restored.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext(shared_atlas);
  ImGuiIO& io = context_->IO;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // Key indices map to themselves, so events can use ImGuiKey values directly.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
  ImGui::SetCurrentContext(previous);
}

HeadlessContext::~HeadlessContext() { ImGui::DestroyContext(context_); }

ImGuiIO& HeadlessContext::io() { return context_->IO; }

void HeadlessContext::run_pass(const std::function<void()>& body) {
  CurrentContext current(context_);
  // This runs before NewFrame on each pass, so a rebuilt atlas gets a fresh texture before the
  // frame draws text; an unchanged atlas returns at once.
  textures_.register_font_atlas(*context_->IO.Fonts);
  ImGui::NewFrame();
  body();
  ImGui::Render();
}

RgbaImage HeadlessContext::rasterise() const {
  // With no valid draw data, an empty list yields a cleared image.
  static const ImDrawData empty;
  const ImDrawData* data = draw_data();
  return rasterise_draw_data(data ? *data : empty, textures_, width_, height_);
}

const ImDrawData* HeadlessContext::draw_data() const {
  CurrentContext current(context_);
  ImDrawData* data = ImGui::GetDrawData();
  // Draw data stays invalid until the first Render.
  return data && data->Valid ? data : nullptr;
}

}  // namespace kdx
