#pragma once

// One application object drawn into an image without a window: the same per-frame update and
// drawers as the window, on a private GUI context, filled into pixels by the headless rasteriser.

#include <cstdint>

#include <imgui.h>

#include "app/state/manager_app.hpp"
#include "screens/headless/rasteriser.hpp"

namespace kdx {

// The application object of one render: `state` with the default settings, no channel, no queue,
// the render-only flag set and a fixed data folder, so nothing is loaded, started, scanned or
// written and the same state always gives the same image.
ManagerApp make_render_object(AppState state);

// Draws `app` at width x height points, one pixel a point: a fresh GUI context with the program's
// theme and fonts, two passes of the per-frame update with no input, the second pass rasterised.
// With `shared_atlas` the context takes its fonts from that atlas, which must outlive the call.
RgbaImage render_state_image(ManagerApp& app, std::uint32_t width, std::uint32_t height,
                             ImFontAtlas* shared_atlas = nullptr);

}  // namespace kdx
