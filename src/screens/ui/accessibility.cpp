/*
 * Collects, for each frame of one ImGui context, the role, enabled state, label and rectangle of
 * widgets that describe themselves. An AccessibilitySink adds a NewFramePre hook whose user data
 * points at the sink's own list. That hook empties the list as each frame begins, and its presence
 * marks the context as listened to. describe_widget and describe_label look the hook up on the
 * current context and append to its list; they do nothing when there is no context or no such
 * hook.
 */
#include "screens/ui/accessibility.hpp"

#include <fmt/format.h>

#include "core/trust/catalog_data.hpp"

namespace kdx {

namespace {

// Marks the context hook that carries a sink.
constexpr ImGuiID SINK_HOOK_OWNER = 0x6b647861;  // "kdxa"

// Runs before each NewFrame, so the list keeps the last finished frame's widgets until the next
// frame starts.
void clear_frame(ImGuiContext*, ImGuiContextHook* hook) {
  static_cast<std::vector<WidgetDescription>*>(hook->UserData)->clear();
}

// Scans the context's hooks in order and returns the list of the first hook with this owner and
// type, so only that one list is appended to.
std::vector<WidgetDescription>* current_sink() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return nullptr;
  for (const ImGuiContextHook& hook : context->Hooks)
    if (hook.Owner == SINK_HOOK_OWNER && hook.Type == ImGuiContextHookType_NewFramePre)
      return static_cast<std::vector<WidgetDescription>*>(hook.UserData);
  return nullptr;
}

}  // namespace

WidgetInfo qr_code_widget_info() { return {WidgetRole::Image, true, fmt::format("QR code for {}", tip_link_url())}; }

WidgetInfo remove_button_widget_info(bool enabled, std::string_view card_title) {
  return {WidgetRole::Button, enabled, fmt::format("Remove {}", card_title)};
}

WidgetInfo about_button_widget_info() { return {WidgetRole::Button, true, "About Kestrelon"}; }

WidgetInfo add_stage_widget_info(bool enabled) { return {WidgetRole::Button, enabled, "Add stage pack (.kdxstage)"}; }

WidgetInfo browse_stages_widget_info() {
  return {WidgetRole::Link, true, fmt::format("Browse community stages on {}", maker_host())};
}

WidgetInfo support_link_widget_info() {
  return {WidgetRole::Link, true, fmt::format("Open {} in browser", tip_link_url())};
}

WidgetInfo text_widget_info(std::string_view text) { return {WidgetRole::Button, true, std::string(text)}; }

// Copying is deleted, so the address of widgets_ stored in the hook stays the list this sink
// reads.
AccessibilitySink::AccessibilitySink(ImGuiContext* context) : context_(context) {
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_NewFramePre;
  hook.Owner = SINK_HOOK_OWNER;
  hook.Callback = clear_frame;
  hook.UserData = &widgets_;
  hook_id_ = ImGui::AddContextHook(context_, &hook);
}

// Once the hook is removed, neither the callback nor current_sink can reach widgets_ after
// destruction.
AccessibilitySink::~AccessibilitySink() { ImGui::RemoveContextHook(context_, hook_id_); }

const WidgetDescription* AccessibilitySink::find(std::string_view label) const {
  for (const WidgetDescription& widget : widgets_)
    if (widget.info.label == label) return &widget;
  return nullptr;
}

void describe_widget(const ImRect& rect, WidgetInfo info) {
  // The info is moved into the list, so no copy is made when a sink listens.
  if (std::vector<WidgetDescription>* sink = current_sink()) sink->push_back({std::move(info), rect});
}

void describe_label(const ImRect& rect, std::string_view text) {
  if (std::vector<WidgetDescription>* sink = current_sink())
    sink->push_back({{WidgetRole::Label, true, std::string(text)}, rect});
}

}  // namespace kdx
