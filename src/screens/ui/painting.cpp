/*
 * Paints dashed rectangles, a tick and a panel edge line straight into draw lists; none of these
 * adds a layout item. A dashed rectangle is split into four sides, each drawn by the dashed-line
 * helper, which strokes every dash as a separate path.
 */
#include "screens/ui/painting.hpp"

#include <cmath>

namespace kdx {

namespace {

void paint_dashed_line(ImDrawList& painter, ImVec2 from, ImVec2 to, const Stroke& stroke, float dash, float gap) {
  const ImVec2 delta = to - from;
  const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
  // Nothing is drawn for a zero length, a dash that is not positive or a negative gap. Written
  // with `!`, the checks also reject NaN values.
  if (!(length > 0.0f) || !(dash > 0.0f) || !(gap >= 0.0f)) return;
  const ImVec2 direction = delta / length;
  const float period = dash + gap;
  // Example: length 25, dash 6 and gap 4 give a period of 10 and three dashes, at 0–6, 10–16 and
  // 20–25; the last one is cut at the line's end.
  const auto dashes = static_cast<long>(std::ceil(length / period));
  for (long i = 0; i < dashes; ++i) {
    const float start = static_cast<float>(i) * period;
    const float end = ImMin(start + dash, length);
    painter.PathLineTo(from + direction * start);
    painter.PathLineTo(from + direction * end);
    // Stroking each dash on its own keeps the dashes from being joined into one path.
    painter.PathStroke(stroke.color.u32(), 0, stroke.width);
  }
}

}  // namespace

void paint_dashed_rect(ImDrawList& painter, const ImRect& rect, const Stroke& stroke, float dash, float gap) {
  // The corners are taken clockwise, so each side starts at the corner where the previous side
  // ended.
  const ImVec2 top_left = rect.Min, top_right(rect.Max.x, rect.Min.y);
  const ImVec2 bottom_right = rect.Max, bottom_left(rect.Min.x, rect.Max.y);
  paint_dashed_line(painter, top_left, top_right, stroke, dash, gap);
  paint_dashed_line(painter, top_right, bottom_right, stroke, dash, gap);
  paint_dashed_line(painter, bottom_right, bottom_left, stroke, dash, gap);
  paint_dashed_line(painter, bottom_left, top_left, stroke, dash, gap);
}

void paint_check_mark(ImDrawList& painter, ImVec2 centre, float size, Color color) {
  const float h = size / 2.0f;
  painter.PathLineTo(ImVec2(centre.x - 0.85f * h, centre.y + 0.05f * h));
  painter.PathLineTo(ImVec2(centre.x - 0.15f * h, centre.y + 0.7f * h));
  painter.PathLineTo(ImVec2(centre.x + 0.9f * h, centre.y - 0.65f * h));
  painter.PathStroke(color.u32(), 0, 2.2f);
}

void paint_panel_line(ImVec2 from, ImVec2 to, Color color) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* painter = window->DrawList;
  const ImRect panel = window->Rect();
  // The clip is widened only for this one line, then restored.
  painter->PushClipRect(panel.Min, panel.Max);
  painter->AddLine(from, to, color.u32(), 1.0f);
  painter->PopClipRect();
}

}  // namespace kdx
