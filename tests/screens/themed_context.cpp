/*
 * Builds the shared test font atlas once, wraps a headless context in the interface theme, and
 * adds helpers that reach into ImGui internals to compute item ids, move keyboard focus, read the
 * focused rectangle and decode PNG bytes. A test builds a ThemedContext, draws through run_pass or
 * run_window_pass, and sets input through the io setters, which the next pass reads. Between
 * passes it can query ids or focus. The id and focus helpers switch ImGui's current context to the
 * test's and then restore the previous one, so they can be called outside a pass.
 */
#include "screens/themed_context.hpp"

#include <imgui_internal.h>
#include <png.h>

#include "screens/ui/fonts.hpp"
#include "screens/ui/theme.hpp"

namespace kdx::test {

namespace {
constexpr const char* TEST_WINDOW = "kdx_test_window";
}

ImFontAtlas& interface_atlas() {
  // The function-local statics make install_interface_fonts and Build run only on the first call,
  // so every ThemedContext shares one atlas; the result of Build is not checked.
  static ImFontAtlas atlas;
  static const bool built = [] {
    install_interface_fonts(atlas);
    return atlas.Build();
  }();
  (void)built;
  return atlas;
}

ThemedContext::ThemedContext(std::uint32_t width, std::uint32_t height)
    : HeadlessContext(width, height, &interface_atlas()) {
  // The theme and fonts are applied only after the base constructor has created the context around
  // the shared atlas.
  setup_theme_and_fonts(context());
}

void ThemedContext::run_window_pass(const std::function<void()>& content) {
  // Each pass pins the window to the main viewport's position and size, so item positions depend
  // only on the display size and the content drawn.
  run_pass([&] {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin(TEST_WINDOW, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    content();
    ImGui::End();
  });
}

void ThemedContext::move_mouse(ImVec2 position) { io().MousePos = position; }
void ThemedContext::set_mouse_down(bool down) { io().MouseDown[0] = down; }
// KeysDown is indexed through KeyMap, so the key must already be mapped in the context's io.
void ThemedContext::set_key_down(ImGuiKey key, bool down) { io().KeysDown[io().KeyMap[key]] = down; }

ImGuiID window_item_id(ThemedContext& context, std::string_view label) {
  return window_item_id(context, std::vector<std::string_view>{label});
}

ImGuiID window_item_id(ThemedContext& context, const std::vector<std::string_view>& path, const char* window_name) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context.context());
  ImGuiWindow* window = ImGui::FindWindowByName(window_name ? window_name : TEST_WINDOW);
  ImGuiID id = 0;
  if (window) {
    // Follows ImGui's id derivation: it starts from the window's top id stack entry and hashes
    // each part seeded with the previous result, so {"A","B"} hashes "B" with the hash of "A" as
    // its seed. The result stays 0 when no earlier pass created the window.
    id = window->IDStack.back();
    for (std::string_view part : path) id = ImHashStr(part.data(), part.size(), id);
  }
  ImGui::SetCurrentContext(previous);
  return id;
}

void focus_item(ThemedContext& context, ImGuiID id, const char* window_name) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context.context());
  if (ImGuiWindow* window = ImGui::FindWindowByName(window_name ? window_name : TEST_WINDOW)) {
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    // Clearing this flag lets the focused item draw with its navigation highlight, as it would
    // after keyboard navigation.
    context.context()->NavDisableHighlight = false;
  }
  ImGui::SetCurrentContext(previous);
}

ImRect focused_item_rect(ThemedContext& context) {
  ImGuiWindow* window = context.context()->NavWindow;
  // NavRectRel is stored relative to the window, so it is converted to screen coordinates; with no
  // focused window the rectangle is empty.
  return window ? ImGui::WindowRectRelToAbs(window, window->NavRectRel[ImGuiNavLayer_Main]) : ImRect();
}

RgbaImage decode_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Setting the format after the header read makes libpng convert any source to 8-bit RGBA, so the
  // buffer holds width × height × 4 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed row width; if decoding fails, the image is freed
  // and an empty image is returned.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

}  // namespace kdx::test
