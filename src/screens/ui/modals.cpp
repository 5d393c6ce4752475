/*
 * Draws the About box and the contact-sheet viewer, each as a full-screen backdrop window followed
 * by an auto-sized dialog window centred on the main viewport. Both windows are brought to the
 * display front as they are begun, so the dialog, begun second, ends up above its backdrop and
 * above every window drawn earlier in the frame. begin_dialog leaves three style vars and three
 * colours pushed for the dialog's whole body, and end_dialog pops exactly those, so each
 * begin_dialog needs one matching end_dialog. The About footer changes app state only after its
 * button row is finished, and the viewer reports CLOSE through a bool that the header sets.
 */
#include "screens/ui/modals.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "app/settings/settings.hpp"
#include "core/trust/catalog_data.hpp"
#include "screens/texture_id.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/row.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

// The sheet backdrop has a higher alpha (210 against 175), so it dims the window more than the
// About backdrop does.
constexpr Color ABOUT_BACKDROP{8, 10, 14, 175};
constexpr Color SHEET_BACKDROP{10, 12, 16, 210};
// The About dialog's content width: it is set by a zero-high Dummy and is also the wrap width of
// the long labels.
constexpr float ABOUT_WIDTH = 500.0f;

constexpr TextStyle ABOUT_TITLE_STYLE{FontFamily::ArchivoBlack, 19.0f, COLOR_TEXT_STRONG};
constexpr TextStyle ABOUT_LINE_STYLE{FontFamily::Monospace, 11.5f, COLOR_TEXT_MUTED};
constexpr TextStyle ABOUT_CREDIT_STYLE{FontFamily::Proportional, 13.5f, COLOR_TEXT};
constexpr TextStyle ABOUT_LINK_STYLE{FontFamily::AzeretBold, 12.0f, COLOR_ACCENT};
constexpr TextStyle SHEET_TITLE_STYLE{FontFamily::ArchivoBlack, 16.0f, COLOR_TEXT_STRONG};
constexpr TextStyle SHEET_CAPTION_STYLE{FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED};
constexpr TextStyle SHEET_FAILURE_STYLE{FontFamily::Proportional, 12.5f, badge_tone_colors(BadgeTone::Warn).text};

constexpr ImGuiWindowFlags LAYER_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;

// A layer over the whole screen that paints `color` and lets every input through.
void draw_backdrop(const char* id, Color color) {
  // The window covers the whole main viewport and draws nothing inside it, so only its background
  // colour paints; NoInputs lets clicks reach the windows beneath.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, color.u32());
  ImGui::Begin(id, nullptr, LAYER_FLAGS | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav);
  // This is done on every frame so the backdrop stays above windows that were begun before it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleColor();
  // The pops mirror the pushes above: one colour and two style vars.
  ImGui::PopStyleVar(2);
}

// Opens a dialog centred on the screen, drawn above every earlier layer; close it with
// `end_dialog`.
void begin_dialog(const char* id, Color stroke, float margin) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // A pivot of 0.5,0.5 puts the window's centre on the viewport centre. ImGuiCond_Always
  // re-centres it on every frame, as auto-resize changes its size.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.5f);
  // `margin` becomes the dialog's padding on every side.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {margin, margin});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, COLOR_BG_CARD.u32());
  ImGui::PushStyleColor(ImGuiCol_Border, stroke.u32());
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
  // AlwaysAutoResize sizes the dialog to its content on each frame, so nothing here sets its size.
  ImGui::Begin(id, nullptr, LAYER_FLAGS | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_dialog() {
  ImGui::End();
  // These counts must match begin_dialog: three colours and three style vars.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

}  // namespace

std::string diagnostics_line(const std::optional<std::string>& game_build) {
  // A missing build gives `build None`; a present build "123" gives `build Some("123")`.
  const std::string build = game_build ? fmt::format("Some(\"{}\")", *game_build) : std::string("None");
  return "Kestrelon v0.1.1 | format v1 | build " + build;
}

ImVec2 contact_sheet_limits(ImVec2 screen) {
  // Example: a 1280x800 screen gives x = 1184, clamped to 920, and y = 544, which is within
  // 180..560; the cap is (920, 544). A 400x300 screen gives 304 and 144, raised to (360, 180).
  return {std::clamp(screen.x - 96.0f, 360.0f, 920.0f), std::clamp(0.8f * screen.y - 96.0f, 180.0f, 560.0f)};
}

ImVec2 contact_sheet_image_size(ImVec2 texels, ImVec2 limits) {
  // Taking the minimum with 1 means an image is never enlarged. The max with 1 avoids dividing by
  // zero for a zero-sized texture.
  const float scale =
      std::min({limits.x / std::max(texels.x, 1.0f), limits.y / std::max(texels.y, 1.0f), 1.0f});
  // The floors are applied after scaling and to each side separately, so the result can exceed
  // `limits` and does not keep the aspect ratio: 100x50 texels become 200x120, while 1840x1088
  // within (920, 544) scale by 0.5 to 920x544.
  return {std::max(texels.x * scale, 200.0f), std::max(texels.y * scale, 120.0f)};
}

void draw_about_box(ManagerApp& app, const AboutTexts& texts) {
  draw_backdrop("kdx_about_backdrop", ABOUT_BACKDROP);
  begin_dialog("kdx_about_dialog", COLOR_BORDER_STRONG, 24.0f);
  draw_about_modal(app, texts);
  end_dialog();
}

void draw_about_modal(ManagerApp& app, const AboutTexts& texts) {
  ImGui::Dummy({ABOUT_WIDTH, 0.0f});
  // The negative space undoes the item spacing that follows the zero-high Dummy, so the title
  // starts at the top padding.
  add_space(-ImGui::GetStyle().ItemSpacing.y);
  draw_label("KESTRELON", ABOUT_TITLE_STYLE);
  add_space(4.0f);
  draw_label("Version 0.1.1  \xE2\x80\xA2  Pack format v1  \xE2\x80\xA2  9-Table Zen IoStore Engine", ABOUT_LINE_STYLE);
  add_space(12.0f);
  draw_label("Made by the Kestrelon developers for the Brightpine stage makers.", ABOUT_CREDIT_STYLE, ABOUT_WIDTH);
  add_space(4.0f);
  draw_label(tip_link_url(), ABOUT_LINK_STYLE);
  add_space(12.0f);
  draw_label("Settings: " + texts.settings_file, ABOUT_LINE_STYLE, ABOUT_WIDTH);
  draw_label("Logs:     " + texts.logs_folder, ABOUT_LINE_STYLE, ABOUT_WIDTH);
  add_space(18.0f);
  draw_about_footer(app);
}

void draw_about_footer(ManagerApp& app) {
  const ButtonStyle secondary = with_min_height(BUTTON_SECONDARY, 34.0f);
  Row row(34.0f);
  // Clicks are only gathered while the row is built; they are acted on after row.finish so the
  // row's layout completes first.
  const bool copy = row_button(row, "COPY DIAGNOSTICS", secondary, 0.0f);
  const bool logs = row_button(row, "OPEN LOGS", secondary, 6.0f);
  const bool close = row_button(row, "CLOSE", with_min_height(BUTTON_PRIMARY, 34.0f), 6.0f);
  row.finish();
  // render_only suppresses every side effect of the buttons.
  if (copy && !app.render_only) ImGui::SetClipboardText(diagnostics_line(app.state.game_build).c_str());
  if (logs && !app.render_only && app.services.opener) {
    const std::filesystem::path logs_folder = app.services.data_dir / "logs";
    std::error_code ignored;
    // A failure to create the folder is ignored, and the open is still attempted.
    std::filesystem::create_directories(logs_folder, ignored);
    open_path(logs_folder, *app.services.opener);
  }
  // Clearing `about_open` is the only effect of CLOSE here.
  if (close) app.state.about_open = false;
}

bool draw_contact_sheet_viewer(const ContactSheetView& view, const std::optional<TextureHandle>& texture) {
  bool close = false;
  draw_backdrop("kdx_contact_sheet_backdrop", SHEET_BACKDROP);
  begin_dialog("kdx_contact_sheet_dialog", badge_tone_colors(BadgeTone::Ok).stroke, 18.0f);
  draw_contact_sheet_modal(ImGui::GetMainViewport()->Size, view, texture, close);
  end_dialog();
  return close;
}

void draw_contact_sheet_modal(ImVec2 screen, const ContactSheetView& view, const std::optional<TextureHandle>& texture,
                              bool& close) {
  const ImVec2 limits = contact_sheet_limits(screen);
  // Labels in the viewer wrap at the cap's width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + limits.x);
  draw_contact_sheet_header(view.title, limits.x, close);
  add_space(4.0f);
  draw_label(view.caption + "  \xE2\x80\xA2  Embedded meta/contact_sheet_menu_art.jpg (SHA-256 verified)",
             SHEET_CAPTION_STYLE, limits.x);
  add_space(10.0f);
  // `shown` is the content's size: the image as contact_sheet_image_size scales it, or the failure
  // text's size when there is no texture. Because of that function's floors, the image can be
  // larger than the cap.
  ImVec2 shown = texture ? contact_sheet_image_size({static_cast<float>(texture->width),
                                                     static_cast<float>(texture->height)},
                                                    limits)
                         : measure_text("Unable to decode embedded contact sheet image.", SHEET_FAILURE_STYLE);
  // The child is no larger than the cap, so larger content scrolls, horizontally too.
  ImGui::BeginChild("kdx_contact_sheet_modal_scroll", {std::min(shown.x, limits.x), std::min(shown.y, limits.y)}, false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  draw_contact_sheet_image(texture, limits);
  ImGui::EndChild();
  ImGui::PopTextWrapPos();
}

void draw_contact_sheet_header(const std::string& title, float max_width, bool& close) {
  const ButtonStyle close_style = with_min_height(BUTTON_SMALL, 28.0f);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const ImVec2 badge = badge_pill_size("ART APPROVED");
  const ImVec2 close_size = styled_button_size("CLOSE", close_style);
  // The title wraps in the room between the badge and CLOSE, so the header stays within the cap.
  const float title_width = std::max(max_width - badge.x - (6.0f + spacing) - spacing - close_size.x, 1.0f);
  const ImVec2 title_size = measure_text(title, SHEET_TITLE_STYLE, title_width);
  const float header_width = badge.x + 6.0f + spacing + title_size.x + spacing + close_size.x;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Raises the window's recorded content extent to the full header width, so the auto-resizing
  // dialog grows to fit the whole header.
  window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, window->DC.CursorPos.x + header_width);
  // The row is at least as high as CLOSE (28 points), or as high as the wrapped title.
  Row row(std::max(28.0f, title_size.y));
  row.next_left(badge);
  draw_badge_pill("ART APPROVED", badge_tone_colors(BadgeTone::Ok));
  row.next_left(title_size, 6.0f);
  draw_label(title, SHEET_TITLE_STYLE, title_width);
  row.next_right(close_size);
  // This only ever sets `close`; the caller starts it at false.
  if (draw_styled_button("CLOSE", close_style).clicked) close = true;
  row.finish();
}

void draw_contact_sheet_image(const std::optional<TextureHandle>& texture, ImVec2 limits) {
  if (!texture) return draw_label("Unable to decode embedded contact sheet image.", SHEET_FAILURE_STYLE);
  const ImVec2 size =
      contact_sheet_image_size({static_cast<float>(texture->width), static_cast<float>(texture->height)}, limits);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  // The whole texture (uv 0..1) is drawn untinted, with corners rounded by 4 points.
  ImGui::GetWindowDrawList()->AddImageRounded(imgui_texture_id(*texture), min, min + size, {0, 0}, {1, 1},
                                              IM_COL32_WHITE, 4.0f);
}

}  // namespace kdx
