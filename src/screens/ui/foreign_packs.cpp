/*
 * Draws the section of ~mods packs from other authors: a header, then each item of
 * app.state.foreign_items inside a Frame whose stroke and left strip depend on the item's state.
 * The cards act on nothing themselves. Checkbox changes and toggle clicks are written into one
 * ForeignPackClicks shared by every card in the loop, and that record goes to
 * app.apply_foreign_pack_clicks once, after the last card. A later card's record of the same kind
 * replaces an earlier one's within a frame.
 */
#include "screens/ui/foreign_packs.hpp"

#include <fmt/format.h>

#include "screens/ui/accessibility.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/layout.hpp"

namespace kdx {

namespace {

// stroke is the card border's colour; strip is the colour of the narrow bar along the card's left
// edge.
struct CardColors {
  Color stroke;
  Color strip;
};

// Checks run in order of precedence: parked, then included, then registry. A parked registry that
// is also included still gets the muted parked colours.
CardColors foreign_card_colors(const ForeignItem& item) {
  if (item.parked) return {COLOR_BORDER, COLOR_TEXT_MUTED};
  if (item.included) return {badge_tone_colors(BadgeTone::Ok).stroke, badge_tone_colors(BadgeTone::Ok).text};
  if (item.is_registry) return {badge_tone_colors(BadgeTone::Warn).stroke, badge_tone_colors(BadgeTone::Warn).text};
  return {COLOR_BORDER, badge_tone_colors(BadgeTone::Info).text};
}

void draw_foreign_state_badges(const ForeignItem& item) {
  // The minimum line height is a pill's height, so the label and the pills share one line and are
  // centred against each other.
  WrapRow row(6.0f, 4.0f, badge_pill_size("").y);
  wrapped_label(row, item.label,
                {FontFamily::ArchivoExtraBold, 13.5f, item.parked ? COLOR_TEXT_MUTED : COLOR_TEXT_STRONG});
  if (item.parked) {
    wrapped_badge(row, "PARKED (.kdx-off)", badge_tone_colors(BadgeTone::Neutral));
  } else {
    if (item.included)
      wrapped_badge(row, "MERGED INTO REGISTRY", badge_tone_colors(BadgeTone::Ok));
    else if (item.is_registry)
      wrapped_badge(row, "ACTIVE REGISTRY", badge_tone_colors(BadgeTone::Warn));
    // The priority badge appears only for packs that are not parked.
    if (item.is_version_2) wrapped_badge(row, "PRIORITY _3_P", badge_tone_colors(BadgeTone::Info));
  }
  row.finish();
}

void draw_foreign_row_caption(const ForeignItem& item, bool controls_enabled, ForeignPackClicks& clicks) {
  if (!item.parked && item.is_registry) {
    // A local copy, because the item is const and Checkbox writes the toggled value into its
    // argument. The new value is what gets recorded.
    bool included = item.included;
    ImGui::BeginDisabled(!controls_enabled);
    ImGui::PushFont(family_font(FontFamily::Proportional, 12.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, COLOR_TEXT.u32());
    if (ImGui::Checkbox("Include in Merged Registry", &included)) clicks.include = ForeignIncludeChange{item.stem, included};
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::EndDisabled();
    // Called after EndDisabled, the item rectangle is still the checkbox's, so the description
    // covers that widget.
    describe_widget(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                    {WidgetRole::Button, controls_enabled, "Include in Merged Registry"});
    ImGui::SameLine(0.0f, 8.0f);
  }
  // For example, "3 file(s)" for an active pack, with the parked note appended when the pack is
  // parked.
  const std::string caption =
      fmt::format("{} file(s){}", item.file_count, item.parked ? "  •  Ignored by ACR (files preserved)" : "");
  // After the checkbox, ImGui lowers the text to the checkbox label's line.
  draw_label(caption, {FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED});
}

// The card also uses this label to reserve room for the button before drawing it, so both must
// name the same text.
std::string_view park_toggle_label(const ForeignItem& item) { return item.parked ? "ENABLE" : "PARK (.kdx-off)"; }

void draw_park_toggle_button(const ForeignItem& item, bool controls_enabled, ForeignPackClicks& clicks, float right,
                             float centre_y) {
  const std::string_view label = park_toggle_label(item);
  const ButtonStyle style = with_min_height(controls_enabled ? BUTTON_SMALL : BUTTON_SMALL_DISABLED, 28.0f);
  const ImVec2 size = styled_button_size(label, style);
  // Right-aligned to `right` and centred on centre_y, floored to whole pixels. A click records the
  // opposite of the current parked state.
  ImGui::SetCursorScreenPos(ImFloor(ImVec2(right - size.x, centre_y - size.y * 0.5f)));
  if (draw_styled_button(label, style).clicked) clicks.park = ForeignParkToggle{item.stem, !item.parked};
}

}  // namespace

void draw_other_stages_header(std::span<const ForeignItem> items) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  const TextStyle title{FontFamily::ArchivoExtraBold, 12.0f, COLOR_TEXT_MUTED};
  const TextStyle count_style{FontFamily::Monospace, 10.5f, COLOR_TEXT_MUTED};
  const std::string count = fmt::format("{} PACK{}  •  NON-DESTRUCTIVE CO-MANAGEMENT", items.size(),
                                        items.size() == 1 ? "" : "S");
  // "O" stands in for the title's line height, and the count is centred within the taller of the
  // two lines.
  const float height = std::max(measure_text("O", title).y, measure_text(count, count_style).y);
  draw_label("OTHER STAGES DETECTED IN ~MODS", title);
  draw_label_at_right(count, count_style, right,
                      ImFloor(origin.y + (height - measure_text(count, count_style).y) * 0.5f));
  // The title and count are placed by hand, so the cursor goes back to the origin and one Dummy
  // reserves the whole header line.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(0.0f, height));
}

void draw_foreign_card(const ForeignItem& item, bool controls_enabled, ForeignPackClicks& clicks) {
  claim_full_width();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = window->WorkRect.Max.x;
  // Each card's widgets share labels, so the stem keeps their ids apart from card to card.
  ImGui::PushID(item.stem.data(), item.stem.data() + item.stem.size());
  // The details keep clear of the toggle button at the right edge.
  window->WorkRect.Max.x -=
      styled_button_size(park_toggle_label(item), BUTTON_SMALL).x + ImGui::GetStyle().ItemSpacing.x;
  ImGui::BeginGroup();
  draw_foreign_state_badges(item);
  add_space(4.0f);
  draw_foreign_row_caption(item, controls_enabled, clicks);
  ImGui::EndGroup();
  // The work rectangle is restored before the button is placed, so the button can sit at the true
  // right edge.
  window->WorkRect.Max.x = right;
  const float height = ImGui::GetItemRectMax().y - origin.y;
  draw_park_toggle_button(item, controls_enabled, clicks, right, origin.y + height * 0.5f);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(origin);
  // The card is at least 28 points tall, the toggle button's minimum height, so the button never
  // overflows a short card.
  ImGui::Dummy(ImVec2(0.0f, std::max(height, 28.0f)));
}

void draw_foreign_pack_list(ManagerApp& app) {
  if (app.state.foreign_items.empty()) return;
  // Read once, so every card in this frame shares the same enabled state.
  const bool controls_enabled = app.foreign_pack_controls_enabled();
  ForeignPackClicks clicks;
  add_space(10.0f);
  draw_other_stages_header(app.state.foreign_items);
  add_space(6.0f);
  for (const ForeignItem& item : app.state.foreign_items) {
    const CardColors colors = foreign_card_colors(item);
    Frame frame({COLOR_BG_CARD, {1.0f, colors.stroke}, 6.0f, {16.0f, 12.0f, 10.0f, 10.0f}});
    draw_foreign_card(item, controls_enabled, clicks);
    // Drawn after frame.end so the strip lies over the card's fill: 3 points wide, inset 4 points
    // from the top and bottom.
    const ImRect card = frame.end();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(card.Min.x, card.Min.y + 4.0f),
                                              ImVec2(card.Min.x + 3.0f, card.Max.y - 4.0f), colors.strip.u32(), 2.0f);
    add_space(6.0f);
  }
  // Applied only after every card is drawn, so the list is never changed while it is being
  // iterated.
  if (clicks.include || clicks.park) app.apply_foreign_pack_clicks(clicks);
}

}  // namespace kdx
