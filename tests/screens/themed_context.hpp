#pragma once
// Headless contexts with the interface's theme, sharing one font atlas built once per test run,
// and helpers to feed input between passes and read images back.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "screens/headless/headless_context.hpp"
#include "screens/ui/colors.hpp"

namespace kdx::test {

// The interface's fonts, built once.
ImFontAtlas& interface_atlas();

class ThemedContext : public HeadlessContext {
 public:
  ThemedContext(std::uint32_t width, std::uint32_t height);

  // A pass whose body draws `content` inside one window covering the display, with ImGui's
  // default padding and spacing.
  void run_window_pass(const std::function<void()>& content);

  // Pointer and keyboard input for the next pass.
  void move_mouse(ImVec2 position);
  void set_mouse_down(bool down);
  void set_key_down(ImGuiKey key, bool down);
};

// The id of `label` in the test window, as draw_styled_button gives it.
ImGuiID window_item_id(ThemedContext& context, std::string_view label);

// The id of the item `path` names in the window `window_name` (the test window when none): the id
// scopes it lies in from the window down, then its label.
ImGuiID window_item_id(ThemedContext& context, const std::vector<std::string_view>& path,
                       const char* window_name = nullptr);

// Gives the keyboard focus to the item `id` of the window `window_name` (the test window when none).
void focus_item(ThemedContext& context, ImGuiID id, const char* window_name = nullptr);

// The rectangle where the last pass placed the item that has the keyboard focus.
ImRect focused_item_rect(ThemedContext& context);

// The pixels of a PNG file, or an empty image when it does not decode.
RgbaImage decode_png(std::span<const std::uint8_t> png);

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba opaque(Color color) { return {color.r, color.g, color.b, 255}; }

}  // namespace kdx::test
