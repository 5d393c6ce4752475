/*
 * Draws one stage card in two columns: on the left the name, badges, details, an approval row or
 * draft note, and the summary; on the right either REMOVE or BACKUP LEGACY.
 * draw_stage_card_columns narrows the window's work rectangle for each column, draws both from the
 * same origin and moves the cursor below the taller one. Links open through an Opener only when
 * one is given; the other clicks are written into a CardRequests for the caller to apply.
 */
#include "screens/ui/stage_card.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/settings/page_links.hpp"
#include "app/state/byte_size.hpp"
#include "base/text.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/layout.hpp"
#include "screens/ui/opening.hpp"

namespace kdx {

namespace {

// The legacy button column is wider to hold BACKUP LEGACY; the plain one holds REMOVE.
constexpr float LEGACY_BUTTON_COLUMN = 136.0f;
constexpr float BUTTON_COLUMN = 96.0f;

std::string_view without_https(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  return url.starts_with(prefix) ? url.substr(prefix.size()) : url;
}

// The update link: an accent pill with a fixed id whose stroke lights up while hovered or focused.
void draw_update_link(WrapRow& wrap, const StageRow& row, Opener* opener) {
  const std::string text = fmt::format("UPDATE: {} >", *row.update_text);
  // Without a page of its own, a row links to the stages page with its stage id as the fragment.
  const std::string url = row.update_page_url ? *row.update_page_url : stages_page_url() + "#" + row.stage_id;
  // The pill text is shortened to fit the current wrap line; the tooltip still shows the full URL.
  const std::string shown = shorten_badge_text(text, wrap.line_width());
  wrap.place(badge_pill_size(shown));
  BadgeLayout layout = layout_badge_text(shown, COLOR_ACCENT, Sense::Hover);
  WidgetResponse& response = layout.response;
  // The id is the same on every card; the stage id pushed in draw_stage_card_columns keeps the
  // cards apart.
  response.id = widget_id("##update_link");
  bool held = false;
  if (ImGui::ItemAdd(response.rect, response.id))
    response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  const bool focused = ImGui::GetFocusID() == response.id;
  // Keyboard focus lights the stroke the same way hover does.
  const Color stroke = response.hovered || focused ? COLOR_ACCENT : badge_tone_colors(BadgeTone::Accent).stroke;
  paint_badge_pill(*ImGui::GetWindowDrawList(), response.rect, layout.text, {COLOR_ACCENT_BG, COLOR_ACCENT, stroke});
  describe_widget(response.rect, text_widget_info(text));
  if (response.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::BeginTooltip();
    const std::string tip = fmt::format("Open stage download page: {}", url);
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
  // With no opener, as in a headless render, the link still draws but opens nothing.
  if (response.clicked && opener) open_url(url, *opener);
}

void draw_stage_card_header(const StageRow& row, const BadgeColors& surface, Opener* opener) {
  // Wrapped badge lines get 6 points between them; the style is popped only after finish.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
  WrapRow wrap(4.0f, 6.0f);
  if (row.surface_label) wrapped_badge(wrap, *row.surface_label, surface);
  if (row.length_km) wrapped_badge(wrap, fmt::format("{:.1f} KM", *row.length_km), badge_tone_colors(BadgeTone::NeutralLight));
  // Legacy rows show only LEGACY after surface and length; other rows show the version and
  // verification, then DRAFT or ART APPROVED, which needs both a verified signature and an
  // approver, then the update link.
  if (row.is_legacy) {
    wrapped_badge(wrap, "LEGACY", badge_tone_colors(BadgeTone::Warn));
  } else {
    wrapped_badge(wrap, stage_version_text(row), badge_tone_colors(BadgeTone::Accent));
    wrapped_verification_badge(wrap, row.signature_status);
    if (row.is_draft)
      wrapped_badge(wrap, "DRAFT · DEV TEST", badge_tone_colors(BadgeTone::Warn));
    else if (signature_status_is_verified(row.signature_status) && row.art_approved_by)
      wrapped_badge(wrap, "ART APPROVED", badge_tone_colors(BadgeTone::Ok));
    if (row.update_text) draw_update_link(wrap, row, opener);
  }
  wrap.finish();
  ImGui::PopStyleVar();
}

void draw_stage_card_details(const StageRow& row, Opener* opener) {
  const TextStyle body{FontFamily::Proportional, 12.5f, COLOR_TEXT};
  const TextStyle muted_mono{FontFamily::Monospace, 11.5f, COLOR_TEXT_MUTED};
  WrapRow wrap;
  wrapped_label(wrap, fmt::format("By {}", row.maker_name), body);
  if (row.maker_url) {
    wrapped_label(wrap, "•", {FontFamily::Proportional, 12.5f, COLOR_TEXT_MUTED});
    const TextStyle link{FontFamily::Monospace, 11.5f, COLOR_ACCENT};
    // Shown without the scheme and cut to the line width, while a click opens the full URL.
    const std::string shown = shorten_with_ellipsis(without_https(*row.maker_url), link, wrap.line_width());
    wrap.place(measure_text(shown, link));
    if (draw_text_link("##maker_link", shown, link).clicked && opener) open_url(*row.maker_url, *opener);
  }
  wrapped_label(wrap,
                fmt::format("•  {}  •  {}  •  {}", row.build_number, row.short_build_id,
                            format_byte_size(row.installed_bytes)),
                muted_mono);
  wrap.finish();
}

void draw_approval_row(const StageRow& row, bool render_only, CardRequests& requests) {
  const TextStyle mono{FontFamily::Monospace, 11.0f, badge_tone_colors(BadgeTone::Ok).text};
  WrapRow wrap;
  // This is reached only for rows with art_approved_by set, which the dereference needs.
  wrapped_label(wrap, approval_text(*row.art_approved_by, row.art_approved_date), mono);
  if (row.contact_sheet_jpeg) {
    wrapped_label(wrap, "•", {FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED});
    const TextStyle link{FontFamily::AzeretBold, 10.5f, COLOR_ACCENT};
    wrap.place(measure_text("VIEW CONTACT SHEET", link));
    // In a render_only pass the link draws but requests nothing.
    if (draw_text_link("VIEW CONTACT SHEET", "VIEW CONTACT SHEET", link).clicked && !render_only)
      requests.contact_sheet = stage_contact_sheet_view(row);
  }
  wrap.finish();
}

void draw_stage_card(const StageRow& row, const BadgeColors& surface, const ManagerApp& app, float width,
                     CardRequests& requests) {
  draw_label(row.stage_name, {FontFamily::ArchivoExtraBold, 15.0f, COLOR_TEXT_STRONG}, width);
  add_space(6.0f);
  // Links open nothing in a headless render.
  Opener* opener = app.render_only ? nullptr : &app_opener(app);
  draw_stage_card_header(row, surface, opener);
  add_space(5.0f);
  draw_stage_card_details(row, opener);
  // Drafts show the warning line in place of the approval row; legacy rows show neither.
  if (!row.is_legacy && row.is_draft) {
    add_space(3.0f);
    draw_label("Local test build — menu art not approved for public release",
               {FontFamily::Proportional, 11.5f, badge_tone_colors(BadgeTone::Warn).text}, width);
  } else if (!row.is_legacy && row.art_approved_by) {
    add_space(3.0f);
    draw_approval_row(row, app.render_only, requests);
  }
  // The summary shows on every legacy card, and on others only for the selected stage.
  if (row.summary && (row.is_legacy || row.stage_id == app.state.selected_stage_id)) {
    add_space(4.0f);
    draw_label(*row.summary, {FontFamily::Proportional, 12.5f, COLOR_TEXT}, width);
  }
}

void draw_stage_card_buttons(const StageRow& row, const ManagerApp& app, bool can_act, CardRequests& requests) {
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  if (row.is_legacy) {
    // Enabling the legacy backup checks only the running game and jobs, a narrower test than
    // can_act.
    const bool enabled = !app.state.game_running && !app.job_running();
    const ButtonStyle style = with_min_height(enabled ? BUTTON_SMALL : BUTTON_SMALL_DISABLED, 30.0f);
    // Right-aligned to the work rectangle, which draw_stage_card_columns sets to the button
    // column's right edge.
    ImGui::SetCursorScreenPos(ImVec2(right - styled_button_size("BACKUP LEGACY", style).x, ImGui::GetCursorScreenPos().y));
    if (draw_styled_button("BACKUP LEGACY", style).clicked) requests.backup_legacy = true;
    return;
  }
  const ButtonStyle style = with_min_height(can_act ? BUTTON_SECONDARY : BUTTON_SECONDARY_DISABLED, 32.0f);
  ImGui::SetCursorScreenPos(ImVec2(right - styled_button_size("REMOVE", style).x, ImGui::GetCursorScreenPos().y));
  const WidgetResponse response = draw_styled_button("REMOVE", style);
  describe_widget(response.rect, remove_button_widget_info(can_act, row.stage_name));
  // The click is only recorded here; apply_card_requests acts on it.
  if (response.clicked) requests.remove_stage_id = row.stage_id;
}

}  // namespace

// With build "120": label " 1.2 " gives "v1.2 · 120", "V2" gives "V2 · 120", and a blank or
// missing label gives "120".
std::string stage_version_text(const StageRow& row) {
  const std::string_view label = row.display_label ? trim_white_space(*row.display_label) : std::string_view();
  if (label.empty()) return row.build_number;
  if (label.front() == 'v' || label.front() == 'V') return fmt::format("{} · {}", label, row.build_number);
  return fmt::format("v{} · {}", label, row.build_number);
}

std::string approval_text(const std::string& approved_by, const std::optional<std::string>& approved_date) {
  return approved_date ? fmt::format("Approved by {} · {}", approved_by, *approved_date)
                       : fmt::format("Approved by {}", approved_by);
}

ContactSheetView stage_contact_sheet_view(const StageRow& row) {
  // The key is "stage_" plus the stage id; without an approver the caption is empty, and without a
  // sheet the bytes are an empty SharedBytes.
  return {fmt::format("stage_{}", row.stage_id), fmt::format("{} — {}", row.rally_name, row.stage_name),
          row.art_approved_by ? approval_text(*row.art_approved_by, row.art_approved_date) : std::string(),
          row.contact_sheet_jpeg.value_or(SharedBytes())};
}

void draw_stage_card_columns(const StageRow& row, const BadgeColors& surface, ManagerApp& app, bool can_act,
                             CardRequests& requests) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float width = ImGui::GetContentRegionAvail().x;
  const float button_column = row.is_legacy ? LEGACY_BUTTON_COLUMN : BUTTON_COLUMN;
  // The card column is the width less the button column and a 16-point gap, at least 200: 600
  // points give 488 for a normal card and 448 for a legacy one.
  const float card_column = std::max(width - button_column - 16.0f, 200.0f);
  const ImVec2 origin = window->DC.CursorPos;
  claim_full_width();

  // Every id inside the card, such as "##update_link" or REMOVE, is scoped by the stage id.
  ImGui::PushID(row.stage_id.data(), row.stage_id.data() + row.stage_id.size());
  const float saved_max_x = window->WorkRect.Max.x;
  ImGui::BeginGroup();
  // Narrowing WorkRect makes wrapping and right-aligned content stop at the card column; it is
  // restored before EndGroup.
  window->WorkRect.Max.x = origin.x + card_column;
  draw_stage_card(row, surface, app, card_column, requests);
  window->WorkRect.Max.x = saved_max_x;
  ImGui::EndGroup();
  const float left_bottom = ImGui::GetItemRectMax().y;

  // The button column ends at the window's right edge, or further when the 200-point floor pushes
  // the columns past it.
  const float column_right = std::max(saved_max_x, origin.x + card_column + button_column);
  // Back to the origin, so the buttons start level with the top of the card.
  ImGui::SetCursorScreenPos(origin);
  ImGui::BeginGroup();
  window->WorkRect.Max.x = column_right;
  draw_stage_card_buttons(row, app, can_act, requests);
  window->WorkRect.Max.x = saved_max_x;
  ImGui::EndGroup();
  const float bottom = std::max(left_bottom, ImGui::GetItemRectMax().y);
  ImGui::PopID();

  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  // Raising CursorMaxPos makes the enclosing frame grow to the taller column, even though the
  // cursor was set by hand.
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, bottom);
}

}  // namespace kdx
