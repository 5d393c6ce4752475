#pragma once
// The two dialogs over the main window, each a backdrop that dims the window without taking input
// and a dialog centred on the screen: the About box and the contact-sheet viewer.

#include <optional>
#include <string>

#include <imgui.h>

#include "app/state/manager_app.hpp"

namespace kdx {

// The clipboard line of COPY DIAGNOSTICS.
std::string diagnostics_line(const std::optional<std::string>& game_build);

// The largest image area of the contact-sheet viewer on a screen of `screen` points.
ImVec2 contact_sheet_limits(ImVec2 screen);
// The size a `texels` image is shown at within `limits`: never enlarged, each side at least 200 by
// 120 points.
ImVec2 contact_sheet_image_size(ImVec2 texels, ImVec2 limits);

// The About box: backdrop and dialog. CLOSE clears `about_open`.
void draw_about_box(ManagerApp& app, const AboutTexts& texts);
void draw_about_modal(ManagerApp& app, const AboutTexts& texts);
void draw_about_footer(ManagerApp& app);

// The contact-sheet viewer over everything else; true when CLOSE was clicked.
bool draw_contact_sheet_viewer(const ContactSheetView& view, const std::optional<TextureHandle>& texture);
void draw_contact_sheet_modal(ImVec2 screen, const ContactSheetView& view, const std::optional<TextureHandle>& texture,
                              bool& close);
// The header row: badge, title (wrapping so the row is at most `max_width` wide) and CLOSE.
void draw_contact_sheet_header(const std::string& title, float max_width, bool& close);
void draw_contact_sheet_image(const std::optional<TextureHandle>& texture, ImVec2 limits);

}  // namespace kdx
