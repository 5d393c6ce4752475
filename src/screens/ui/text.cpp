#include "screens/ui/text.hpp"

#include <cfloat>

#include <imgui_internal.h>

namespace kdx {

ImVec2 measure_text(std::string_view text, const TextStyle& style, float wrap_width) {
  ImFont* font = family_font(style.family, style.size);
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap_width > 0.0f ? wrap_width : 0.0f, text.data(),
                             text.data() + text.size());
}

void draw_label(std::string_view text, const TextStyle& style, float wrap_width) {
  ImGui::PushFont(family_font(style.family, style.size));
  ImGui::PushStyleColor(ImGuiCol_Text, style.color.u32());
  ImGui::PushTextWrapPos(wrap_width > 0.0f ? ImGui::GetCursorPosX() + wrap_width : -1.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void add_space(float points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += points;
  window->DC.CursorMaxPos.y = ImMax(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace kdx
