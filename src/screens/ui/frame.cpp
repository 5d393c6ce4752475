/*
 * Frame splits the window's draw list into two channels. Content is drawn on channel 1 while the
 * frame is open, and end() paints the fill and stroke on channel 0 before merging, so the
 * background lies beneath content drawn earlier. The window's work and content rectangles are
 * narrowed by the right margin while the frame is open and restored on end. The destructor calls
 * end() when the caller has not.
 */
#include "screens/ui/frame.hpp"

namespace kdx {

Frame::Frame(const FrameStyle& style) : style_(style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  painter_ = window->DrawList;
  origin_ = window->DC.CursorPos;
  work_max_x_ = window->WorkRect.Max.x;
  content_max_x_ = window->ContentRegionRect.Max.x;
  splitter_.Split(painter_, 2);
  splitter_.SetCurrentChannel(painter_, 1);
  ImGui::BeginGroup();
  window->WorkRect.Max.x -= style_.inner.right;
  window->ContentRegionRect.Max.x -= style_.inner.right;
  ImGui::SetCursorScreenPos(origin_ + ImVec2(style_.inner.left, style_.inner.top));
  ImGui::BeginGroup();
}

Frame::~Frame() {
  if (open_) end();
}

ImRect Frame::end() {
  // Cleared first so the destructor does not close an already closed frame a second time.
  open_ = false;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::EndGroup();
  const ImRect content(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  window->WorkRect.Max.x = work_max_x_;
  window->ContentRegionRect.Max.x = content_max_x_;
  const ImRect outer(origin_, content.Max + ImVec2(style_.inner.right, style_.inner.bottom));
  // The margins right of and below the content belong to the frame's layout too.
  ImGui::SetCursorScreenPos(ImVec2(origin_.x, content.Max.y));
  ImGui::Dummy(ImVec2(outer.GetWidth(), style_.inner.bottom));
  ImGui::EndGroup();

  splitter_.SetCurrentChannel(painter_, 0);
  painter_->AddRectFilled(outer.Min, outer.Max, style_.fill.u32(), style_.corner_radius);
  if (style_.stroke.width > 0.0f)
    painter_->AddRect(outer.Min, outer.Max, style_.stroke.color.u32(), style_.corner_radius, 0, style_.stroke.width);
  splitter_.Merge(painter_);
  return outer;
}

}  // namespace kdx
