#pragma once
// Shapes painted straight onto a draw list, taking no room in the layout.

#include <imgui.h>
#include <imgui_internal.h>

#include "screens/ui/button.hpp"

namespace kdx {

// The outline of `rect` as four dashed sides (top, right, bottom, left), each starting with a dash
// at its first corner.
void paint_dashed_rect(ImDrawList& painter, const ImRect& rect, const Stroke& stroke, float dash, float gap);

// A tick of `size` centred on `centre`: an open line 2.2 points wide.
void paint_check_mark(ImDrawList& painter, ImVec2 centre, float size, Color color);

// A one-point line from `from` to `to` in the current window, clipped by the window's whole
// rectangle: ImGui clips a window's drawing half its padding inside its edges, which would hide a
// line along the edge of a padded panel.
void paint_panel_line(ImVec2 from, ImVec2 to, Color color);

}  // namespace kdx
