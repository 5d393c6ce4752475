#pragma once
// What a widget reports back to the drawer that added it.

#include <imgui.h>
#include <imgui_internal.h>

namespace kdx {

// What a widget listens to: the pointer hovering it only, or clicks too.
enum class Sense { Hover, Click };

struct WidgetResponse {
  ImGuiID id = 0;
  ImRect rect;
  bool hovered = false;
  // A pointer click or an activation by keyboard.
  bool clicked = false;
};

}  // namespace kdx
