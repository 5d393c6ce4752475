/*
 * Draws the contents of the fixed panels around the screen body: a three-colour stripe, title,
 * badges and buttons in the top bar, the game folder's status, path and buttons in the folder bar,
 * a top line above the action footer, and a child scroll area around the screen body. Each drawer
 * paints into the current ImGui window the caller opened and places each item with Row's next_left
 * or next_right before drawing it, then finishes the row. A button acts on the app only when its
 * own condition holds, so a disabled-looking button can still be clicked without effect; REFRESH
 * and BROWSE STAGES also do nothing while the app renders only.
 */
#include "screens/ui/window_frame.hpp"

#include "app/settings/page_links.hpp"
#include "base/path_text.hpp"
#include "screens/texture_id.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/action_footer.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/folder_path.hpp"
#include "screens/ui/painting.hpp"
#include "screens/ui/row.hpp"
#include "screens/ui/screen_body.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

constexpr Color STRIPE_BLUE{42, 86, 176};
constexpr Color STRIPE_WHITE{240, 242, 245};
constexpr Color STRIPE_RED{215, 38, 61};
constexpr Color STATUS_DOT_GREEN{86, 194, 136};
constexpr float TOP_ROW_HEIGHT = 34.0f;
constexpr float FOLDER_ROW_HEIGHT = 26.0f;

constexpr TextStyle TITLE_STYLE{FontFamily::ArchivoBlack, 16.5f, COLOR_TEXT_STRONG};
constexpr TextStyle TITLE_ACCENT_STYLE{FontFamily::ArchivoBlack, 16.5f, COLOR_ACCENT};
constexpr TextStyle FOLDER_CAPTION_STYLE{FontFamily::ArchivoExtraBold, 10.5f, COLOR_TEXT_MUTED};
constexpr TextStyle FOLDER_MISSING_STYLE{FontFamily::Proportional, 12.0f, badge_tone_colors(BadgeTone::Warn).text};
constexpr TextStyle FOLDER_NOT_SEARCHED_STYLE{FontFamily::Proportional, 12.0f, COLOR_TEXT_MUTED};
constexpr TextStyle FOLDER_PATH_STYLE{FontFamily::Monospace, 11.5f, COLOR_TEXT};

// Paints a one-point line across `rect`, one point above its bottom edge.
void paint_bottom_rule(const ImRect& rect) {
  // One point up so the one-point line lies inside the panel instead of on its bottom edge.
  const float y = rect.Max.y - 1.0f;
  ImGui::GetWindowDrawList()->AddLine({rect.Min.x, y}, {rect.Max.x, y}, COLOR_BORDER.u32(), 1.0f);
}

// Measures first because the row needs the label's size to place it, `space` after the previous
// item.
void row_label(Row& row, std::string_view text, const TextStyle& style, float space = 0.0f) {
  row.next_left(measure_text(text, style), space);
  draw_label(text, style);
}

// Sizes the button with its style before placing it, so the reserved width matches what
// draw_styled_button draws.
WidgetResponse row_button_right(Row& row, std::string_view text, const ButtonStyle& style, float space) {
  row.next_right(styled_button_size(text, style), space);
  return draw_styled_button(text, style);
}

void draw_status_dot(Row& row, bool warn) {
  // A Dummy of this size makes the row advance past the dot; the dot itself, 4 points in radius,
  // is painted at the centre of that square.
  const ImVec2 size(10.0f, 10.0f);
  row.next_left(size, 16.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  const Color color = warn ? badge_tone_colors(BadgeTone::Warn).text : STATUS_DOT_GREEN;
  ImGui::GetWindowDrawList()->AddCircleFilled(min + size * 0.5f, 4.0f, color.u32(), 16);
}

std::string folder_text(const std::filesystem::path& folder) {
  return path_display_text(folder);
}

}  // namespace

bool integrity_check_failed(const AppState& state) {
  return std::holds_alternative<Screen::IntegrityCheckFailed>(state.screen);
}

bool add_stage_enabled(const ManagerApp& app) {
  const AppState& s = app.state;
  const bool screen_allows = !std::holds_alternative<Screen::Working>(s.screen) &&
                             !std::holds_alternative<Screen::JournalRecovery>(s.screen) && !integrity_check_failed(s);
  return s.game_root && !s.game_running && !s.competing_registry && !s.game_build_mismatch && !app.job_running() &&
         screen_allows;
}

void draw_top_bar(ManagerApp& app) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect panel = window->Rect();
  ImDrawList* painter = window->DrawList;
  const float third = panel.GetWidth() / 3.0f;
  // The stripe is 3 points tall in three equal parts; on a 1200-point panel the parts change at x
  // 400 and 800, and the last part runs to panel.Max.x so rounding leaves no gap at the right.
  const float stripe_bottom = panel.Min.y + 3.0f;
  painter->AddRectFilled(panel.Min, {panel.Min.x + third, stripe_bottom}, STRIPE_BLUE.u32());
  painter->AddRectFilled({panel.Min.x + third, panel.Min.y}, {panel.Min.x + 2.0f * third, stripe_bottom},
                         STRIPE_WHITE.u32());
  painter->AddRectFilled({panel.Min.x + 2.0f * third, panel.Min.y}, {panel.Max.x, stripe_bottom}, STRIPE_RED.u32());
  paint_bottom_rule(panel);
  // Moves the row 9 points down, clear of the stripe.
  add_space(9.0f);
  draw_top_bar_content(app);
}

void draw_top_bar_content(ManagerApp& app) {
  Row row(TOP_ROW_HEIGHT);
  float space = 16.0f;
  // With the icon, the 16-point gap goes before it and the title follows 10 points after it;
  // without the icon the title starts 16 + 10 = 26 points in.
  if (app.icon_texture) {
    row.next_left({30.0f, 30.0f}, space);
    ImGui::Image(imgui_texture_id(*app.icon_texture), {30.0f, 30.0f});
    space = 0.0f;
  }
  row_label(row, "KDX STAGE", TITLE_STYLE, space + 10.0f);
  row_label(row, "MANAGER", TITLE_ACCENT_STYLE, 4.0f);
  if (app.state.offline) {
    row.next_left(badge_pill_size("OFFLINE"), 12.0f);
    draw_badge_pill("OFFLINE", badge_tone_colors(BadgeTone::NeutralRaised));
  }
  draw_top_bar_buttons(app, row);
  row.finish();
}

void draw_top_bar_buttons(ManagerApp& app, Row& row) {
  // ABOUT only flips the dialog flag, even while the app renders only.
  if (row_button_right(row, "ABOUT", with_min_height(BUTTON_SMALL, 32.0f), 16.0f).clicked)
    app.state.about_open = !app.state.about_open;
  // The button just drawn is ImGui's last item, so its rectangle is read from there.
  describe_widget(ImGui::GetCurrentContext()->LastItemData.Rect, about_button_widget_info());

  if (row_button_right(row, "BROWSE STAGES >", with_min_height(BUTTON_SMALL, 32.0f), 8.0f).clicked &&
      !app.render_only && app.services.opener)
    open_url(stages_page_url(), *app.services.opener);
  describe_widget(ImGui::GetCurrentContext()->LastItemData.Rect, browse_stages_widget_info());

  const bool enabled = add_stage_enabled(app);
  // The disabled look comes from the style alone; the click is still checked against `enabled`
  // below.
  const ButtonStyle style = with_min_height(enabled ? BUTTON_PRIMARY : BUTTON_PRIMARY_DISABLED, 34.0f);
  const WidgetResponse add = row_button_right(row, "+ ADD STAGE", style, 8.0f);
  describe_widget(add.rect, add_stage_widget_info(enabled));
  if (add.clicked && enabled) app.pick_pack_file();
}

void draw_game_folder_bar(ManagerApp& app) {
  paint_bottom_rule(ImGui::GetCurrentWindow()->Rect());
  add_space(5.0f);
  draw_game_folder_card(app);
}

void draw_game_folder_card(ManagerApp& app) {
  const AppState& s = app.state;
  Row row(FOLDER_ROW_HEIGHT);
  // The dot shows the warning colour when no folder is known or the game is running.
  draw_status_dot(row, !s.game_root || s.game_running);
  row_label(row, "ACR FOLDER", FOLDER_CAPTION_STYLE, 6.0f);
  // Checked before the missing-folder case so a failed self-check is not shown as a folder that
  // was not detected.
  if (integrity_check_failed(s)) {
    // The start stopped before any folder was looked for.
    row_label(row, "Not searched \xE2\x80\x94 the self-check failed", FOLDER_NOT_SEARCHED_STYLE, 6.0f);
  } else if (!s.game_root) {
    row_label(row, "Not detected \xE2\x80\x94 select your Assetto Corsa Rally folder", FOLDER_MISSING_STYLE, 6.0f);
  } else {
    const std::string full = folder_text(*s.game_root);
    const float available = row.free_width() - 6.0f;
    // The path gets the row's free width less its 6-point gap; the full text stays available in
    // the tooltip below.
    row_label(row, shorten_folder_path(full, folder_path_limit(available), s.path_style), FOLDER_PATH_STYLE, 6.0f);
    // Refers to the path label just drawn.
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      // Given begin and end pointers, the path is never read as a format and needs no terminator.
      ImGui::TextUnformatted(full.data(), full.data() + full.size());
      ImGui::EndTooltip();
    }
    if (s.game_build) {
      const std::string badge = "BUILD " + *s.game_build;
      row.next_left(badge_pill_size(badge), 8.0f);
      draw_badge_pill(badge, badge_tone_colors(BadgeTone::Neutral));
    }
  }
  draw_game_folder_buttons(app, row);
  row.finish();
}

void draw_game_folder_buttons(ManagerApp& app, Row& row) {
  if (row_button_right(row, "REFRESH", with_min_height(BUTTON_SMALL, 26.0f), 16.0f).clicked && !app.render_only)
    app.refresh();

  // Locating needs no known folder, so it stays usable when detection failed; only a running game
  // or a failed self-check blocks it.
  const bool locate_enabled = !app.state.game_running && !integrity_check_failed(app.state);
  const std::string_view locate_text = app.state.game_root ? "CHANGE FOLDER..." : "LOCATE FOLDER...";
  const ButtonStyle locate_style = with_min_height(locate_enabled ? BUTTON_SMALL : BUTTON_SMALL_DISABLED, 26.0f);
  if (row_button_right(row, locate_text, locate_style, 6.0f).clicked && locate_enabled) app.locate_game_folder();
}

void draw_action_footer_panel(ManagerApp& app, const ActionPlan& plan) {
  const ImRect panel = ImGui::GetCurrentWindow()->Rect();
  // Draws a line along the footer's top edge, separating it from the central area above.
  paint_panel_line(panel.Min, {panel.Max.x, panel.Min.y}, COLOR_BORDER_STRONG);
  const FooterGates gates = footer_gates(app, plan);
  draw_action_footer(app, plan, gates);
}

// With an id per screen, ImGui keeps a separate scroll offset for each, and the stage list's
// offset does not carry over to its empty state.
const char* central_scroll_id(const AppState& state) {
  struct Visitor {
    const AppState& state;
    const char* operator()(const Screen::FirstStart&) const { return "kdx_scroll_first_start"; }
    const char* operator()(const Screen::GameNotFound&) const { return "kdx_scroll_game_not_found"; }
    const char* operator()(const Screen::Stages&) const {
      return state.stage_rows.empty() ? "kdx_scroll_empty_state" : "kdx_scroll_stage_list";
    }
    const char* operator()(const Screen::ActionPreview&) const { return "kdx_scroll_action_preview"; }
    const char* operator()(const Screen::Working&) const { return "kdx_scroll_working_progress"; }
    const char* operator()(const Screen::JournalRecovery&) const { return "kdx_scroll_journal_recovery"; }
    const char* operator()(const Screen::LegacyConflict&) const { return "kdx_scroll_legacy_conflict"; }
    const char* operator()(const Screen::BrokenPack&) const { return "kdx_scroll_broken_pack"; }
    const char* operator()(const Screen::IntegrityCheckFailed&) const { return "kdx_scroll_integrity_check_failed"; }
  };
  // The cast exposes the variant base so std::visit can take it; the visitor must handle every
  // alternative or this does not compile.
  return std::visit(Visitor{state}, static_cast<const screen_kind::Variant&>(state.screen));
}

void draw_central_scroll(ManagerApp& app) {
  // The child fills the space left inside the panel's padding and has no border.
  ImGui::BeginChild(central_scroll_id(app.state), ImGui::GetContentRegionAvail(), false);
  draw_screen_body(app);
  ImGui::EndChild();
}

}  // namespace kdx
