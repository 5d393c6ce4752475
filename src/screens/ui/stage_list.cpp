/*
 * Draws the parts of the stage list that sit around the cards: the header with its optional filter
 * box, the updates banner content, one header line per rally group, and the empty-list drop zone.
 * Most pieces follow the same pattern. They note the cursor origin, draw or paint at absolute
 * screen positions measured from the window's work-rect right edge, then reset the cursor and
 * reserve the used height with a Dummy so the next item starts below. Clicks come back either
 * through bool out-parameters or by calling ManagerApp directly.
 */
#include "screens/ui/stage_list.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/settings/page_links.hpp"
#include "app/state/byte_size.hpp"
#include "base/text.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/layout.hpp"
#include "screens/ui/opening.hpp"

namespace kdx {

namespace {

// Grows the edited text as ImGui asks.
int resize_text(ImGuiInputTextCallbackData* data) {
  // ImGui reports the new text length in BufTextLen; the string is resized to it and the grown
  // buffer is handed back through Buf, otherwise typing would stop at the old capacity.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

void draw_stage_filter_box(std::string& filter, float right, float centre_y) {
  constexpr float width = 210.0f;
  const float height = ImGui::GetFrameHeight();
  // The box is right-aligned and vertically centred on centre_y, floored to a whole pixel.
  ImGui::SetCursorScreenPos(ImVec2(right - width, ImFloor(centre_y - height * 0.5f)));
  ImGui::SetNextItemWidth(width);
  // The buffer size is capacity plus one for the terminator that std::string keeps past its
  // characters; the resize flag routes any growth through resize_text.
  ImGui::InputTextWithHint("##stage_filter", "Filter stages or rallies...", filter.data(), filter.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize, resize_text, &filter);
}

void draw_updates_banner_buttons(float right, float centre_y, bool& dismiss_clicked, bool& open_clicked) {
  const ButtonStyle close = with_min_height(BUTTON_SMALL, 28.0f);
  const ButtonStyle open = with_min_height(BUTTON_PRIMARY, 34.0f);
  const ImVec2 close_size = styled_button_size("×", close);
  const ImVec2 open_size = styled_button_size("OPEN COMMUNITY STAGES >", open);
  // The close button sits flush with the right edge, and the open button sits 6 points to its
  // left; both are centred on centre_y despite their different heights.
  ImGui::SetCursorScreenPos(ImFloor(ImVec2(right - close_size.x, centre_y - close_size.y * 0.5f)));
  if (draw_styled_button("×", close).clicked) dismiss_clicked = true;
  ImGui::SetCursorScreenPos(ImFloor(ImVec2(right - close_size.x - 6.0f - open_size.x, centre_y - open_size.y * 0.5f)));
  if (draw_styled_button("OPEN COMMUNITY STAGES >", open).clicked) open_clicked = true;
}

// The drop icon: a dot, an arrow pointing down and a base line.
void paint_drop_icon(ImDrawList& painter, ImVec2 c) {
  painter.AddCircleFilled(c + ImVec2(0.0f, -15.0f), 3.8f, COLOR_ACCENT.u32());
  painter.AddLine(c + ImVec2(0.0f, -11.0f), c + ImVec2(0.0f, 7.0f), COLOR_TEXT_STRONG.u32(), 2.2f);
  painter.AddTriangleFilled(c + ImVec2(0.0f, 15.0f), c + ImVec2(-8.0f, 4.0f), c + ImVec2(8.0f, 4.0f),
                            COLOR_TEXT_STRONG.u32());
  painter.AddLine(c + ImVec2(-13.6f, 19.0f), c + ImVec2(13.6f, 19.0f), COLOR_ACCENT.u32(), 2.2f);
}

// A label centred in the content width.
void draw_empty_state_buttons(ManagerApp& app, float left, float width) {
  // Centres a button row about 340 points wide and rounds the lead to 1/32 point. For example,
  // width 600 gives (600 - 340) / 2 = 130, while a width under 340 gives 0.
  const float lead = std::round(std::max((width - 340.0f) / 2.0f, 0.0f) * 32.0f) / 32.0f;
  // While the game or a job runs, the add button uses the disabled style.
  const bool can_add = !app.state.game_running && !app.job_running();
  const ButtonStyle add = with_min_height(can_add ? BUTTON_PRIMARY : BUTTON_PRIMARY_DISABLED, 40.0f);
  ImGui::SetCursorScreenPos(ImVec2(left + lead, ImGui::GetCursorScreenPos().y));
  if (draw_styled_button("ADD .KDXSTAGE FILE", add).clicked) app.pick_pack_file();
  ImGui::SameLine(0.0f, 8.0f);
  // The click is still drawn in render-only mode, but no URL is opened then.
  if (draw_styled_button("BROWSE STAGES >", with_min_height(BUTTON_SECONDARY, 40.0f)).clicked && !app.render_only)
    open_url(stages_page_url(), app_opener(app));
}

}  // namespace

void draw_stage_list_header(std::string& filter, std::span<const StageRow> rows) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  draw_label("INSTALLED STAGES", {FontFamily::ArchivoBlack, 19.0f, COLOR_TEXT_STRONG});
  const float bottom = ImGui::GetItemRectMax().y;
  // With fewer rows there is no filter box, and the cursor stays where ImGui placed it after the
  // label.
  if (rows.size() < FILTER_BOX_MIN_ROWS) return;
  // The row is at least one frame tall so the filter box fits. The cursor is then moved below that
  // row plus item spacing, because the box was placed by absolute position.
  const float row_height = std::max(bottom - origin.y, ImGui::GetFrameHeight());
  draw_stage_filter_box(filter, right, origin.y + row_height * 0.5f);
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + row_height + ImGui::GetStyle().ItemSpacing.y));
}

void draw_updates_banner_row(std::string_view title, std::string_view message, bool& dismiss_clicked,
                             bool& open_clicked) {
  // About 248 points are kept free on the right for the two banner buttons, and the text never
  // gets less than 200 points.
  const float text_width = std::max(ImGui::GetContentRegionAvail().x - 248.0f, 200.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  ImGui::BeginGroup();
  draw_label(title, {FontFamily::ArchivoBlack, 12.5f, COLOR_ACCENT}, text_width);
  add_space(2.0f);
  draw_label(message, {FontFamily::Proportional, 12.5f, COLOR_TEXT_STRONG}, text_width);
  ImGui::EndGroup();
  const float text_bottom = ImGui::GetItemRectMax().y;
  // A height of at least 34 matches the open button's minimum height, so the buttons centred on
  // this row stay inside it.
  const float height = std::max(text_bottom - origin.y, 34.0f);
  claim_full_width();
  draw_updates_banner_buttons(right, origin.y + height * 0.5f, dismiss_clicked, open_clicked);
  // The cursor goes back to the origin and a zero-width Dummy reserves the banner height, so the
  // absolutely placed buttons do not decide where the next item starts.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(0.0f, height));
}

void draw_rally_group_row(std::size_t row_count, std::uint64_t total_bytes, std::string_view rally_name) {
  const TextStyle count_style{FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED};
  const TextStyle name_style{FontFamily::ArchivoExtraBold, 12.0f, COLOR_TEXT_MUTED};
  // For example, a count of 1 gives "1 STAGE  •  " and a count of 3 gives "3 STAGES  •  ", each
  // followed by the formatted size.
  const std::string count = fmt::format("{} {}  •  {}", row_count, row_count == 1 ? "STAGE" : "STAGES",
                                        format_byte_size(total_bytes));
  const std::string name = ascii_uppercase(rally_name);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  const ImVec2 count_size = measure_text(count, count_style);
  const ImVec2 name_size = measure_text(name, name_style);
  const float height = std::max(count_size.y, name_size.y);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ImFont* count_font = family_font(count_style.family, count_style.size);
  // The count is painted right-aligned and centred vertically in the taller of the two text
  // heights.
  const ImVec2 count_pos = ImFloor(ImVec2(right - count_size.x, origin.y + (height - count_size.y) * 0.5f));
  painter->AddText(count_font, count_font->FontSize, count_pos, count_style.color.u32(), count.data(),
                   count.data() + count.size());
  // The name may run only to 12 points before the count, and never left of the origin, so a long
  // name is cut with an ellipsis instead of overlapping.
  const float name_right = std::max(count_pos.x - 12.0f, origin.x);
  const ImVec2 name_pos = ImFloor(ImVec2(origin.x, origin.y + (height - name_size.y) * 0.5f));
  ImGui::PushFont(family_font(name_style.family, name_style.size));
  ImGui::PushStyleColor(ImGuiCol_Text, name_style.color.u32());
  ImGui::RenderTextEllipsis(painter, name_pos, ImVec2(name_right, name_pos.y + name_size.y), name_right, name_right,
                            name.data(), name.data() + name.size(), &name_size);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // Reserves the full row width at the shared height, because both texts were painted directly.
  ImGui::Dummy(ImVec2(right - origin.x, height));
}

// For example, 300 available gives 276, 100 gives the 250 floor, and 900 gives the 410 cap.
float empty_state_height(float available) { return std::clamp(available - 24.0f, 250.0f, 410.0f); }

void draw_empty_state_frame(float height, ManagerApp& app) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  add_space(34.0f);
  // The 44-point icon box is centred horizontally, and the icon is painted around its centre after
  // a Dummy reserves the space.
  const ImVec2 icon_at(ImFloor(origin.x + (width - 44.0f) * 0.5f), ImGui::GetCursorScreenPos().y);
  ImGui::SetCursorScreenPos(icon_at);
  ImGui::Dummy(ImVec2(44.0f, 44.0f));
  paint_drop_icon(*ImGui::GetWindowDrawList(), icon_at + ImVec2(22.0f, 22.0f));
  add_space(14.0f);
  draw_centred_label("NO CUSTOM STAGES INSTALLED", {FontFamily::ArchivoBlack, 20.0f, COLOR_TEXT_STRONG}, origin.x, width);
  add_space(6.0f);
  draw_centred_label("Drop a .kdxstage file anywhere in this window, or choose one from your computer.",
                {FontFamily::Proportional, 13.5f, COLOR_TEXT}, origin.x, width);
  add_space(20.0f);
  draw_empty_state_buttons(app, origin.x, width);
  ImGui::EndGroup();
  // The frame is at least `height` tall, but grows when the content runs longer.
  const float bottom = std::max(ImGui::GetItemRectMax().y, origin.y + height);
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, bottom - origin.y));
}

}  // namespace kdx
