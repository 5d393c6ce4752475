#pragma once

// The fixed interface states that `--render-states` draws: plain data built in code, with no game
// folder, settings file or network behind them.

#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"

namespace kdx {

// One named state; the name is also the stem of its image files.
struct RenderFixture {
  std::string_view name;
  AppState state;
};

// The 21 states in the order their images are written. Every row, text and image buffer belongs to
// the one fixture that holds it.
std::vector<RenderFixture> build_render_fixtures();

// The state most fixtures start from: a known game folder, the stage list, nothing else.
AppState build_fixture_base_state();

// The two stages of the maker that several fixtures list; each call builds a new row.
StageRow build_fixture_stage_row_a();
StageRow build_fixture_stage_row_b();

}  // namespace kdx
