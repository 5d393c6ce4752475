#include "screens/ui/text.hpp"

#include <algorithm>
#include <cfloat>
#include <vector>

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

namespace {

// The lines `text` takes within `width`: broken at line feeds and between words, a word wider than
// the width given a line of its own, blanks at the start of a wrapped line dropped.
std::vector<std::string_view> wrap_lines(std::string_view text, ImFont* font, float width) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) feed = text.size();
    const char* s = text.data() + start;
    const char* end = text.data() + feed;
    do {
      const char* cut = font->CalcWordWrapPositionA(1.0f, s, end, width);
      if (cut <= s + 1 && s < end) cut = s + std::max(1, ImTextCountUtf8BytesFromChar(s, end));
      lines.emplace_back(s, static_cast<std::size_t>(cut - s));
      s = cut;
      while (s < end && ImCharIsBlankA(*s)) ++s;
    } while (s < end);
    start = feed + 1;
  }
  return lines;
}

}  // namespace

void draw_centred_label(std::string_view text, const TextStyle& style, float left, float width) {
  ImFont* font = family_font(style.family, style.size);
  const std::vector<std::string_view> lines = wrap_lines(text, font, width);
  const float top = ImGui::GetCursorScreenPos().y;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  float y = top;
  for (std::string_view line : lines) {
    const float line_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, line.data(), line.data() + line.size()).x;
    const float x = IM_FLOOR(left + std::max(0.0f, (width - line_width) * 0.5f));
    painter->AddText(font, font->FontSize, ImVec2(x, y), style.color.u32(), line.data(), line.data() + line.size());
    y += font->FontSize;
  }
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::Dummy(ImVec2(width, y - top));
}

void add_space(float points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += points;
  window->DC.CursorMaxPos.y = ImMax(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace kdx
