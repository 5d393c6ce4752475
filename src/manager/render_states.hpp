#pragma once

// The render-states run: every fixed interface state drawn into PNG files, one at the default size
// and a few more sizes for three of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/state/app_state.hpp"
#include "screens/headless/rasteriser.hpp"

namespace kdx {

struct RenderSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Every state is drawn at this size into "{name}.png".
inline constexpr RenderSize DEFAULT_RENDER_SIZE{1200, 760};

// The further sizes of the fixture `name`, in the order they are drawn, each into
// "{name}_{width}x{height}.png"; none for most fixtures.
std::span<const RenderSize> extra_render_sizes(std::string_view name);

// Draws a state, taken over, at a size.
using StateRenderer = std::function<RgbaImage(AppState state, RenderSize size)>;

// Creates `folder` with its missing parents and writes the images of every fixture into it, in
// order, each replacing its file atomically. The written paths in the order written, or the first
// failure: the files before it stay, the renders after it are not made.
tl::expected<std::vector<std::filesystem::path>, std::string> run_render_states(const std::filesystem::path& folder,
                                                                                const StateRenderer& render);

// The run as the program makes it: each state drawn by `render_state_image` in its own render
// object, all of them with one font atlas built once.
tl::expected<std::vector<std::filesystem::path>, std::string> render_all_states(const std::filesystem::path& folder);

}  // namespace kdx
