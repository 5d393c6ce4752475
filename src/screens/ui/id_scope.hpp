#pragma once
// The place of a group of widgets in ImGui's id stack. A button's id comes from its label, so two
// buttons with one label in one window would be one button: each banner, notice and screen opens a
// scope of its own name around its buttons.

#include <string_view>

#include <imgui.h>

namespace kdx {

class IdScope {
 public:
  explicit IdScope(std::string_view name) { ImGui::PushID(name.data(), name.data() + name.size()); }
  ~IdScope() { ImGui::PopID(); }
  IdScope(const IdScope&) = delete;
  IdScope& operator=(const IdScope&) = delete;
};

}  // namespace kdx
