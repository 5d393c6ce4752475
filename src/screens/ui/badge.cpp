/*
 * Lays out, senses and paints the rounded text pills used as badges, and maps surface labels and
 * signature statuses onto their colours and texts. layout_badge_text measures the text and
 * reserves an ImGui item at the cursor. paint_badge_pill then draws from that layout's rect, so a
 * caller lays out before it paints, as draw_badge_pill does in one step before registering the
 * rect with describe_label. Sizing, shortening and painting share one font and one inset, so the
 * measured pill and the painted text line up.
 */
#include "screens/ui/badge.hpp"

#include <algorithm>
#include <cfloat>
#include <iterator>

#include "screens/ui/accessibility.hpp"
#include "screens/ui/fonts.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

constexpr float BADGE_FONT_SIZE = 10.5f;
constexpr float BADGE_CORNER_RADIUS = 10.0f;
// The text sits inside padding of 8 by 2 points and the one-point stroke.
const ImVec2 BADGE_TEXT_INSET(9.0f, 3.0f);

// Upper-cases only the bytes a to z, one by one; every other byte, including those of multibyte
// UTF-8 sequences, passes through unchanged, so "Snow" becomes "SNOW".
std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

ImVec2 badge_pill_size(std::string_view text) {
  ImFont* font = family_font(FontFamily::AzeretBold, BADGE_FONT_SIZE);
  // The inset is doubled because it applies on both sides: a text 40 points wide and 12 high gives
  // a pill of 58 by 18.
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()) +
         BADGE_TEXT_INSET * 2.0f;
}

std::string shorten_badge_text(std::string_view text, float max_width) {
  // The width budget loses both horizontal insets, 18 points, so a max_width of 100 leaves 82
  // points for the text and its ellipsis.
  return shorten_with_ellipsis(text, {FontFamily::AzeretBold, BADGE_FONT_SIZE}, max_width - BADGE_TEXT_INSET.x * 2.0f);
}

BadgeLayout layout_badge_text(std::string_view text, Color text_color, Sense sense) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  BadgeLayout layout;
  layout.text.font = family_font(FontFamily::AzeretBold, BADGE_FONT_SIZE);
  layout.text.text = std::string(text);
  layout.text.size = layout.text.font->CalcTextSizeA(layout.text.font->FontSize, FLT_MAX, 0.0f, text.data(),
                                                     text.data() + text.size());
  layout.text.color = text_color;

  const ImVec2 size = badge_pill_size(text);
  WidgetResponse& response = layout.response;
  response.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  // Only clickable badges take an id from their text; hover-only badges use id 0, so two hover
  // badges with the same text do not share an id.
  response.id = sense == Sense::Click ? widget_id(text) : 0;
  ImGui::ItemSize(size);
  // When the item is clipped, the layout returns with hovered and clicked false, but its rect and
  // text are still filled in for painting.
  if (!ImGui::ItemAdd(response.rect, response.id)) return layout;
  if (sense == Sense::Click) {
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  } else {
    // IsItemHovered reads the item that ItemAdd just submitted, so it must come after that call.
    response.hovered = ImGui::IsItemHovered();
  }
  return layout;
}

void paint_badge_pill(ImDrawList& painter, const ImRect& rect, const LaidOutText& text, const BadgeColors& colors) {
  const ImRect clip(painter.GetClipRectMin(), painter.GetClipRectMax());
  // Pills outside the clip rectangle, such as those scrolled out of view, cost no draw commands.
  if (!clip.Overlaps(rect)) return;
  painter.AddRectFilled(rect.Min, rect.Max, colors.fill.u32(), BADGE_CORNER_RADIUS);
  painter.AddRect(rect.Min, rect.Max, colors.stroke.u32(), BADGE_CORNER_RADIUS, 0, 1.0f);
  // A null font or an empty text paints the pill with no label.
  if (!text.text.empty() && text.font)
    painter.AddText(text.font, text.font->FontSize, rect.Min + BADGE_TEXT_INSET, text.color.u32(), text.text.data(),
                    text.text.data() + text.text.size());
}

void draw_badge_pill(std::string_view text, const BadgeColors& colors) {
  const BadgeLayout layout = layout_badge_text(text, colors.text, Sense::Hover);
  paint_badge_pill(*ImGui::GetWindowDrawList(), layout.response.rect, layout.text, colors);
  describe_label(layout.response.rect, text);
}

BadgeColors surface_badge_colors(std::optional<std::string_view> label) {
  const std::string upper = label ? ascii_upper(*label) : std::string();
  // The comparisons run on the upper-cased copy, so "gravel" and "Gravel" both match; a missing
  // label becomes the empty string and falls through to the neutral colours.
  if (upper == "SNOW") return {{22, 44, 52}, {142, 227, 245}, {43, 92, 107}};
  if (upper == "GRAVEL") return {{46, 35, 20}, {242, 180, 77}, {110, 79, 30}};
  if (upper == "TARMAC") return {{23, 37, 56}, {122, 184, 245}, {45, 77, 115}};
  return {COLOR_BG_RAISED, COLOR_TEXT, COLOR_BORDER_STRONG};
}

namespace {

struct Verdict {
  std::string_view text;
  BadgeTone tone;
};

const Verdict& verdict_of(const SignatureStatus& status) {
  static constexpr Verdict VERDICTS[] = {
      {"VERIFIED · OFFICIAL", BadgeTone::Ok},
      {"VERIFIED · CATALOG", BadgeTone::Ok},
      {"UNVERIFIED · UNTRUSTED KEY", BadgeTone::Warn},
      {"UNVERIFIED · EXTERNAL SOURCE", BadgeTone::Warn},
  };
  // The status's index picks the verdict in declaration order; any index past the last entry is
  // clamped to that last entry.
  return VERDICTS[std::min<std::size_t>(status.index(), std::size(VERDICTS) - 1)];
}

}  // namespace

std::string_view verification_badge_text(const SignatureStatus& status) { return verdict_of(status).text; }

void draw_verification_badge(const SignatureStatus& status) {
  const Verdict& verdict = verdict_of(status);
  draw_badge_pill(verdict.text, badge_tone_colors(verdict.tone));
}

}  // namespace kdx
