/*
 * Measures and draws text labels in the app's font families, using two wrapping schemes.
 * wrap_lines follows ImGui's word-wrap position and is used for centred labels. wrap_keeping_sizes
 * breaks only at spaces that do not join a number to a size unit, and cuts words too wide for a
 * line. Labels painted through the draw list are followed by a Dummy sized by the same
 * measurement, so layout and painting agree. Labels are also passed to describe_label with their
 * rectangle. add_space moves the layout cursor down without adding an item.
 */
#include "screens/ui/text.hpp"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <span>
#include <vector>

#include <imgui_internal.h>

#include "screens/ui/accessibility.hpp"

namespace kdx {

ImVec2 measure_text(std::string_view text, const TextStyle& style, float wrap_width) {
  ImFont* font = family_font(style.family, style.size);
  // A wrap width of 0 turns wrapping off, so non-positive widths all mean one unwrapped run of
  // text.
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap_width > 0.0f ? wrap_width : 0.0f, text.data(),
                             text.data() + text.size());
}

void draw_label(std::string_view text, const TextStyle& style, float wrap_width) {
  ImGui::PushFont(family_font(style.family, style.size));
  ImGui::PushStyleColor(ImGuiCol_Text, style.color.u32());
  // The wrap position is window-local, so it is the cursor x plus the width; -1 disables wrapping.
  ImGui::PushTextWrapPos(wrap_width > 0.0f ? ImGui::GetCursorPosX() + wrap_width : -1.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  describe_label(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), text);
}

namespace {

// The lines `text` takes within `width`: broken at line feeds and between words, a word wider than
// the width given a line of its own, blanks at the start of a wrapped line dropped.
std::vector<std::string_view> wrap_lines(std::string_view text, ImFont* font, float width) {
  std::vector<std::string_view> lines;
  // Using <= gives empty text one empty line, and adds an empty last line after a trailing line
  // feed.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) feed = text.size();
    const char* s = text.data() + start;
    const char* end = text.data() + feed;
    do {
      const char* cut = font->CalcWordWrapPositionA(1.0f, s, end, width);
      // When the wrap position would advance by at most one byte, one whole UTF-8 character is
      // taken instead, so the loop always moves forward.
      if (cut <= s + 1 && s < end) cut = s + std::max(1, ImTextCountUtf8BytesFromChar(s, end));
      lines.emplace_back(s, static_cast<std::size_t>(cut - s));
      s = cut;
      while (s < end && ImCharIsBlankA(*s)) ++s;
    } while (s < end);
    start = feed + 1;
  }
  return lines;
}

float text_width(ImFont* font, std::string_view text) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the blank at `at` joins a number to the size unit after it.
bool joins_size(std::string_view text, std::size_t at) {
  // For example, in "12 MB" the blank follows the digit 2 and is followed by "MB" then the end, so
  // it joins. In "5 MBit" the unit is followed by a letter, so it does not.
  if (at == 0 || !is_digit(text[at - 1])) return false;
  const std::string_view rest = text.substr(at + 1);
  for (std::string_view unit : {"B", "KB", "MB", "GB"})
    if (rest.starts_with(unit) &&
        (rest.size() == unit.size() || !std::isalnum(static_cast<unsigned char>(rest[unit.size()]))))
      return true;
  return false;
}

// The end of the word that starts at `from`: the next blank that may break a line, or the end.
std::size_t word_end(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && !(text[at] == ' ' && !joins_size(text, at))) ++at;
  return at;
}

// The byte length of the longest start of `text` that fits in `width`, whole characters only.
std::size_t prefix_within(ImFont* font, std::string_view text, float width) {
  std::size_t end = 0;
  float used = 0.0f;
  while (end < text.size()) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, text.data() + end, text.data() + text.size());
    used += font->GetCharAdvance(static_cast<ImWchar>(c));
    // Stops before the character that would overflow; counting at least one byte keeps a failed
    // decode from looping.
    if (used > width) break;
    end += static_cast<std::size_t>(std::max(length, 1));
  }
  // The min keeps a decoded length that runs past the end from exceeding the text size.
  return std::min(end, text.size());
}

// The same, but at least one character.
std::size_t fitting_prefix(ImFont* font, std::string_view text, float width) {
  const std::size_t end = prefix_within(font, text, width);
  // When nothing fits, the first character is still taken so callers always make progress.
  if (end > 0 || text.empty()) return end;
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 1)), text.size());
}

}  // namespace

// The words of the current line lie between start and end, and start == end means the line is
// empty. The loop takes each word in turn: it begins a new line with the word, adds the word if
// the whole line still fits, or else closes the line and starts the next one at this word.
std::vector<std::string_view> wrap_keeping_sizes(std::string_view text, const TextStyle& style, float width) {
  ImFont* font = family_font(style.family, style.size);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t end = 0;  // of the words on the current line
  while (true) {
    std::size_t next = end;
    while (next < text.size() && text[next] == ' ') ++next;
    if (next >= text.size()) break;
    const std::size_t stop = word_end(text, next);
    if (start == end) {  // a new line: the word comes first, cut when it is wider than the line
      start = next;
      // A word wider than the line is cut; the part that fits becomes a line of its own, and the
      // rest starts the next line with start == end.
      end = start + fitting_prefix(font, text.substr(start, stop - start), width);
      if (end < stop) {
        lines.push_back(text.substr(start, end - start));
        start = end;
      }
      continue;
    }
    if (text_width(font, text.substr(start, stop - start)) <= width) {
      end = stop;
      continue;
    }
    lines.push_back(text.substr(start, end - start));
    start = end = next;
  }
  // The last line is kept, or an empty line when nothing was pushed, so even blank text yields one
  // line.
  if (end > start || lines.empty()) lines.push_back(text.substr(start, end - start));
  return lines;
}

namespace {

// The size of `lines` set one under the other in `font`.
ImVec2 lines_size(ImFont* font, std::span<const std::string_view> lines) {
  float widest = 0.0f;
  for (std::string_view line : lines) widest = std::max(widest, text_width(font, line));
  // The height is one font size per line, with no extra line spacing.
  return {widest, font->FontSize * static_cast<float>(lines.size())};
}

}  // namespace

ImVec2 measure_text_keeping_sizes(std::string_view text, const TextStyle& style, float width) {
  return lines_size(family_font(style.family, style.size), wrap_keeping_sizes(text, style, width));
}

void draw_label_keeping_sizes(std::string_view text, const TextStyle& style, float width) {
  ImFont* font = family_font(style.family, style.size);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const std::vector<std::string_view> lines = wrap_keeping_sizes(text, style, width);
  float y = origin.y;
  for (std::string_view line : lines) {
    painter->AddText(font, font->FontSize, ImVec2(origin.x, y), style.color.u32(), line.data(),
                     line.data() + line.size());
    y += font->FontSize;
  }
  const ImVec2 size = lines_size(font, lines);
  // The lines were painted directly, so the Dummy reserves their measured size for layout.
  ImGui::Dummy(size);
  describe_label(ImRect(origin, origin + size), text);
}

std::string shorten_with_ellipsis(std::string_view text, const TextStyle& style, float max_width) {
  ImFont* font = family_font(style.family, style.size);
  // Text that already fits is returned unchanged, without an ellipsis.
  if (text_width(font, text) <= max_width) return std::string(text);
  constexpr std::string_view ellipsis = "\xE2\x80\xA6";
  // Keeps the whole characters that fit beside the ellipsis; if none fit, the result is the
  // ellipsis alone.
  const std::size_t kept = prefix_within(font, text, max_width - text_width(font, ellipsis));
  return std::string(text.substr(0, kept)) + std::string(ellipsis);
}

void draw_centred_label(std::string_view text, const TextStyle& style, float left, float width) {
  ImFont* font = family_font(style.family, style.size);
  const std::vector<std::string_view> lines = wrap_lines(text, font, width);
  const float top = ImGui::GetCursorScreenPos().y;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  float y = top;
  for (std::string_view line : lines) {
    const float line_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, line.data(), line.data() + line.size()).x;
    // Each line is centred on its own and floored to a whole pixel, and a line wider than the area
    // starts at the left edge.
    const float x = IM_FLOOR(left + std::max(0.0f, (width - line_width) * 0.5f));
    painter->AddText(font, font->FontSize, ImVec2(x, y), style.color.u32(), line.data(), line.data() + line.size());
    y += font->FontSize;
  }
  // The cursor returns to the top so the Dummy covers every painted line across the full width.
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::Dummy(ImVec2(width, y - top));
}

void add_space(float points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += points;
  // Raising the recorded maximum position makes the window's content size include the space even
  // when no item follows it.
  window->DC.CursorMaxPos.y = ImMax(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace kdx
