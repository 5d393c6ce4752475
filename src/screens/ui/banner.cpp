/*
 * Draws a toned banner: a frame around a text column and up to two buttons, then a narrow stripe
 * painted over the frame's left edge. draw_banner opens the Frame, and draw_banner_body sizes the
 * text column from the available width. draw_banner_row measures the column and the buttons to
 * find the row height, then draw_banner_title and draw_banner_button place the pieces within that
 * row. The buttons are positioned with absolute cursor moves, so the row restores the cursor
 * afterwards and reserves itself as one item. Clicks are written into the caller's BannerClicks.
 */
#include "screens/ui/banner.hpp"

#include <algorithm>

#include "screens/ui/button.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

constexpr float BANNER_TEXT_SIZE = 12.5f;
constexpr float BANNER_BUTTON_GAP = 6.0f;
// The stripe is 3 points wide and stops 3 points short of the frame's top and bottom edges.
constexpr float BANNER_STRIPE_WIDTH = 3.0f;
constexpr float BANNER_STRIPE_INSET = 3.0f;

float reserve_for(std::string_view label, float minimum) {
  // The width is estimated from the label's byte count, not from measured text: a 10-byte label
  // reserves 116 points, while a 4-byte action label's 68 is raised to the 100 minimum.
  return std::max(8.0f * static_cast<float>(label.size()) + 36.0f, minimum);
}

ButtonStyle action_style(const BannerAction& action) {
  // Primary actions are 34 points high and the others 30, the same height as secondary_style.
  return action.primary ? with_min_height(BUTTON_PRIMARY, 34.0f) : with_min_height(BUTTON_SMALL, 30.0f);
}

ButtonStyle secondary_style() { return with_min_height(BUTTON_SMALL, 30.0f); }

TextStyle title_style(Color accent) { return {FontFamily::ArchivoBlack, BANNER_TEXT_SIZE, accent}; }
TextStyle message_style() { return {FontFamily::Proportional, BANNER_TEXT_SIZE, COLOR_TEXT_STRONG}; }

// Draws a button with its top-left corner at `at`.
bool button_at(ImVec2 at, std::string_view label, const ButtonStyle& style) {
  ImGui::SetCursorScreenPos(at);
  return draw_styled_button(label, style).clicked;
}

}  // namespace

float banner_text_width(float available, std::optional<BannerAction> action, std::optional<std::string_view> secondary) {
  float reserve = 0.0f;
  if (action) reserve = reserve_for(action->label, 100.0f);
  if (secondary) reserve += reserve_for(*secondary, 88.0f) + 8.0f;
  // Example: with 600 points available, action "INSTALL" (92 raised to 100) and secondary "LATER"
  // (76 raised to 88, plus 8) reserve 196, leaving 600 - 196 - 14 = 390. The 200 floor can make
  // the text wider than its share on a narrow banner.
  return reserve > 0.0f ? std::max(available - reserve - 14.0f, 200.0f) : available;
}

BannerClicks draw_banner(BadgeTone tone, std::string_view title, std::string_view message,
                         std::optional<BannerAction> action, std::optional<std::string_view> secondary) {
  const BadgeColors colors = badge_tone_colors(tone);
  BannerClicks clicks;
  Frame frame({colors.fill, {1.0f, colors.stroke}, 6.0f, {16.0f, 12.0f, 10.0f, 10.0f}});
  // The content must be drawn between the Frame's construction and end(), so that the frame
  // encloses it.
  draw_banner_body(title, message, colors.text, action, secondary, clicks);
  const ImRect outer = frame.end();
  // The stripe comes after end() because only then is the outer rect known; it is drawn in the
  // tone's text colour over the frame's left stroke.
  ImGui::GetWindowDrawList()->AddRectFilled(
      ImVec2(outer.Min.x, outer.Min.y + BANNER_STRIPE_INSET),
      ImVec2(outer.Min.x + BANNER_STRIPE_WIDTH, outer.Max.y - BANNER_STRIPE_INSET), colors.text.u32(), 2.0f);
  return clicks;
}

void draw_banner_body(std::string_view title, std::string_view message, Color accent, std::optional<BannerAction> action,
                      std::optional<std::string_view> secondary, BannerClicks& clicks) {
  const float text_width = banner_text_width(ImGui::GetContentRegionAvail().x, action, secondary);
  draw_banner_row(text_width, title, accent, message, action, secondary, clicks);
}

void draw_banner_row(float text_width, std::string_view title, Color accent, std::string_view message,
                     std::optional<BannerAction> action, std::optional<std::string_view> secondary, BannerClicks& clicks) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // This sum mirrors draw_banner_title: the title, the item spacing and the 2-point gap, then the
  // message wrapped at text_width. If that function changes, the sum must change with it.
  const float column_height = measure_text(title, title_style(accent)).y + spacing + 2.0f +
                              measure_text(message, message_style(), text_width).y;
  float buttons_height = 0.0f;
  if (action) buttons_height = styled_button_size(action->label, action_style(*action)).y;
  if (secondary) buttons_height = std::max(buttons_height, styled_button_size(*secondary, secondary_style()).y);
  const float row_height = std::max(column_height, buttons_height);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The row is at least text_width wide, so it still holds the column when the 200-point floor
  // exceeds the available width.
  const ImRect row(origin, origin + ImVec2(std::max(ImGui::GetContentRegionAvail().x, text_width), row_height));
  // When the buttons are taller than the column, the column moves down by half the difference;
  // ImFloor keeps the text on whole pixels.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, ImFloor(origin.y + (row_height - column_height) * 0.5f)));
  ImGui::BeginGroup();
  draw_banner_title(text_width, title, accent, message);
  ImGui::EndGroup();
  // The buttons are placed relative to the row rect rather than the cursor, so they land at the
  // row's right edge whatever the column's width.
  if (action || secondary) draw_banner_button(secondary, clicks.secondary, action, clicks.action, row);

  // Rewinding to the origin and submitting the full row size advances the layout by exactly one
  // row, wherever the buttons left the cursor.
  ImGui::SetCursorScreenPos(origin);
  ImGui::ItemSize(row.GetSize());
}

void draw_banner_title(float text_width, std::string_view title, Color accent, std::string_view message) {
  draw_label(title, title_style(accent));
  add_space(2.0f);
  draw_label(message, message_style(), text_width);
}

void draw_banner_button(std::optional<std::string_view> secondary, bool& secondary_clicked,
                        std::optional<BannerAction> action, bool& action_clicked, const ImRect& row) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float centre_y = row.GetCenter().y;
  // The right edge moves leftwards as each button is placed, the secondary first.
  float right = row.Max.x;
  if (secondary) {
    const ImVec2 size = styled_button_size(*secondary, secondary_style());
    if (button_at(ImFloor(ImVec2(right - size.x, centre_y - size.y * 0.5f)), *secondary, secondary_style()))
      secondary_clicked = true;
    // This leaves the item spacing plus 6 points between the secondary button and the action
    // button.
    right -= size.x + spacing + BANNER_BUTTON_GAP;
  }
  if (action) {
    const ButtonStyle style = action_style(*action);
    const ImVec2 size = styled_button_size(action->label, style);
    // Clicks only ever set flags to true, never clear them, so the caller starts from a fresh
    // BannerClicks.
    if (button_at(ImFloor(ImVec2(right - size.x, centre_y - size.y * 0.5f)), action->label, style)) action_clicked = true;
  }
}

}  // namespace kdx
