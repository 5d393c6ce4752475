#pragma once
// The screens' side of the per-frame update: each step opens its panel of the main window at its
// fixed place and draws it, and the two dialogs float above them.

#include <imgui.h>
#include <imgui_internal.h>

#include "app/frame.hpp"

namespace kdx {

// Where the panels of a window of `display` points lie; the footer only while an action preview
// is shown.
struct WindowLayout {
  ImRect top_bar;
  ImRect game_folder_bar;
  ImRect right_rail;
  ImRect footer;  // empty without a footer
  ImRect central;
};
WindowLayout window_layout(ImVec2 display, bool with_footer);

class ScreensDrawer final : public FrameDrawer {
 public:
  // Draws on `context`, which must outlive the drawer.
  explicit ScreensDrawer(ImGuiContext* context) : context_(context) {}

  void setup_theme_and_fonts() override;
  void draw_top_bar(ManagerApp& app) override;
  void draw_game_folder_bar(ManagerApp& app) override;
  void draw_right_rail(ManagerApp& app) override;
  void draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan) override;
  void draw_central_scroll(ManagerApp& app) override;
  void draw_about_modal(ManagerApp& app, const AboutTexts& texts) override;
  bool draw_contact_sheet_modal(ManagerApp& app, const ContactSheetView& view,
                                const std::optional<TextureHandle>& texture) override;

 private:
  ImGuiContext* context_;
  bool footer_drawn_ = false;  // in the current frame, set by the footer step
};

}  // namespace kdx
