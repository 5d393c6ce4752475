/*
 * The rule is stroked straight onto the window's draw list at the cursor, as wide as the available
 * content region, without advancing the cursor.
 */
#include "screens/ui/heading.hpp"

#include <imgui.h>

#include "screens/ui/text.hpp"

namespace kdx {

void draw_section_heading(std::string_view text) {
  draw_label(text, {FontFamily::ArchivoBlack, 20.0f, COLOR_TEXT_STRONG});
  add_space(4.0f);
  const ImVec2 left = ImGui::GetCursorScreenPos();
  const ImVec2 right(left.x + ImGui::GetContentRegionAvail().x, left.y);
  ImGui::GetWindowDrawList()->AddLine(left, right, COLOR_BORDER.u32(), 1.0f);
}

}  // namespace kdx
