#pragma once
// A framed area: content drawn while the frame is open sits inside its inner margins, and the fill
// and stroke are painted under it when it closes. The frame is as large as its content plus the
// margins, within the available width.

#include <imgui.h>
#include <imgui_internal.h>

#include "screens/ui/button.hpp"

namespace kdx {

struct Margins {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

struct FrameStyle {
  Color fill;
  Stroke stroke;
  float corner_radius = 0.0f;
  Margins inner;
};

class Frame {
 public:
  explicit Frame(const FrameStyle& style);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Closes the frame: paints it under its content, lays it out and returns its outer rectangle.
  ImRect end();

 private:
  FrameStyle style_;
  ImDrawList* painter_;
  ImDrawListSplitter splitter_;
  ImVec2 origin_;
  float work_max_x_;
  float content_max_x_;
  bool open_ = true;
};

}  // namespace kdx
