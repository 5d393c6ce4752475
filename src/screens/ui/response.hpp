#pragma once
// What a widget reports back to the drawer that added it.

#include <string_view>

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

// The id of a widget labelled `text` within the current id scope; an empty label gets an id of its
// own rather than the scope's.
inline ImGuiID widget_id(std::string_view text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  return text.empty() ? window->GetID("##kdx_unlabelled") : window->GetID(text.data(), text.data() + text.size());
}

}  // namespace kdx
