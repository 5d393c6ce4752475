#pragma once
// What a screen reader would be told about the widgets that describe themselves. ImGui has no
// accessibility interface, so the descriptions of each frame go to an optional sink.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace kdx {

// Label: a text or badge that a screen reader reads out as it stands.
enum class WidgetRole { Button, Link, Image, Label };

struct WidgetInfo {
  WidgetRole role = WidgetRole::Button;
  bool enabled = true;
  std::string label;
  bool operator==(const WidgetInfo&) const = default;
};

// One described widget of a frame.
struct WidgetDescription {
  WidgetInfo info;
  ImRect rect;
};

// The support QR image: "QR code for " and the tip page address.
WidgetInfo qr_code_widget_info();
// A stage card's REMOVE button: "Remove {}" with the card's title.
WidgetInfo remove_button_widget_info(bool enabled, std::string_view card_title);
// The top bar's ABOUT button.
WidgetInfo about_button_widget_info();
// The top bar's + ADD STAGE button.
WidgetInfo add_stage_widget_info(bool enabled);
// The top bar's BROWSE STAGES > link: "Browse community stages on " and the maker's site.
WidgetInfo browse_stages_widget_info();
// The support card's link: "Open " and the tip page address, then " in browser".
WidgetInfo support_link_widget_info();
// A stage card's clickable version badge, told by its own text.
WidgetInfo text_widget_info(std::string_view text);

// Collects the descriptions of the widgets of each frame of one context: the list holds those of
// the current (or last finished) frame. Must not outlive the context.
class AccessibilitySink {
 public:
  explicit AccessibilitySink(ImGuiContext* context);
  ~AccessibilitySink();
  AccessibilitySink(const AccessibilitySink&) = delete;
  AccessibilitySink& operator=(const AccessibilitySink&) = delete;

  const std::vector<WidgetDescription>& widgets() const { return widgets_; }
  // The first widget of this frame with `label`, or none.
  const WidgetDescription* find(std::string_view label) const;

 private:
  ImGuiContext* context_;
  ImGuiID hook_id_ = 0;
  std::vector<WidgetDescription> widgets_;
};

// Tells the current context's sink, when it has one, about the widget at `rect`.
void describe_widget(const ImRect& rect, WidgetInfo info);
// The same for a text or badge that reads as it stands; the text is copied only when a sink listens,
// as every label of every frame passes here.
void describe_label(const ImRect& rect, std::string_view text);

}  // namespace kdx
