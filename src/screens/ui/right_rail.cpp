/*
 * Draws the right rail: a divider line, a scrolling storage panel with two registry buttons, and a
 * support card pinned to the rail's bottom. The panel's and the card's heights are only known
 * after they are drawn. So on each frame the rail reads the previous frame's measurements from
 * ImGui's state storage, lays itself out with them, stores the new measurements, and asks for a
 * repaint when either height moved by more than half a point. Button clicks become app actions
 * through on_rebuild_registry and on_open_mods_folder, which do nothing in render-only mode.
 */
#include "screens/ui/right_rail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "app/settings/page_links.hpp"
#include "app/settings/settings.hpp"
#include "app/state/byte_size.hpp"
#include "core/trust/catalog_data.hpp"
#include "screens/texture_id.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/fonts.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/painting.hpp"
#include "screens/ui/row.hpp"
#include "screens/ui/text.hpp"
#include "screens/ui/window_frame.hpp"

namespace kdx {

namespace {

constexpr float RAIL_MARGIN = 14.0f;
constexpr float QR_CELL = 109.0f;
constexpr float QR_IMAGE = 99.0f;
// Hashed within the rail window's id scope; it keeps the card's measured height from one frame to
// the next.
constexpr const char* CARD_HEIGHT_KEY = "kdx_tipjar_card_measured_h";

constexpr TextStyle CAPTION_STYLE{FontFamily::ArchivoExtraBold, 10.5f, COLOR_TEXT_MUTED};
constexpr TextStyle FIGURE_STYLE{FontFamily::AzeretBold, 13.0f, COLOR_TEXT_STRONG};
constexpr TextStyle FIGURE_MUTED_STYLE{FontFamily::AzeretBold, 13.0f, COLOR_TEXT_MUTED};
constexpr TextStyle FIGURE_ACCENT_STYLE{FontFamily::AzeretBold, 13.0f, COLOR_ACCENT};
constexpr TextStyle DRIVE_STYLE{FontFamily::Monospace, 10.5f, COLOR_TEXT_MUTED};
constexpr TextStyle FREE_STYLE{FontFamily::Monospace, 10.5f, COLOR_TEXT};
constexpr TextStyle CARD_HEADING_STYLE{FontFamily::ArchivoExtraBold, 9.5f, COLOR_TEXT_MUTED};
constexpr TextStyle CREDIT_STYLE{FontFamily::Proportional, 10.5f, COLOR_TEXT};
constexpr TextStyle LINK_STYLE{FontFamily::AzeretBold, 11.0f, COLOR_ACCENT};

// The colours of a registry button.
struct RegistryButtonLook {
  Color text;
  Color fill;
  Color stroke;
};

// A full-width registry button 28 points high: its label in `archivo-extrabold` 11 centred on a
// rounded, stroked frame. An unclickable one senses hovering only.
WidgetResponse registry_button(std::string_view text, const RegistryButtonLook& look, bool clickable) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 28.0f);
  WidgetResponse response;
  response.id = widget_id(text);
  response.rect = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  // ItemSize reserves the room, and the Disabled flag pushed around ItemAdd registers an
  // unclickable button as disabled.
  ImGui::ItemSize(size);
  ImGui::PushItemFlag(ImGuiItemFlags_Disabled, !clickable);
  const bool visible = ImGui::ItemAdd(response.rect, response.id);
  ImGui::PopItemFlag();
  // A clipped button is not painted and reports neither hover nor click.
  if (!visible) return response;
  if (clickable) {
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, response.id, &response.hovered, &held);
  } else {
    // ButtonBehavior is not called here, so an unclickable button can be hovered but never reports
    // a click.
    response.hovered = ImGui::IsItemHovered();
  }
  ImDrawList* painter = window->DrawList;
  painter->AddRectFilled(response.rect.Min, response.rect.Max, look.fill.u32(), 4.0f);
  painter->AddRect(response.rect.Min, response.rect.Max, look.stroke.u32(), 4.0f, 0, 1.0f);
  ImFont* font = family_font(FontFamily::ArchivoExtraBold, 11.0f);
  const ImVec2 label = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // The label is centred in the frame and floored to whole points.
  painter->AddText(font, font->FontSize, response.rect.Min + ImFloor((size - label) * 0.5f), look.text.u32(),
                   text.data(), text.data() + text.size());
  return response;
}

// The label at the left of a row and the right-aligned value. The value stays whole: a label that
// would reach it is cut short with an ellipsis, ending at least the item spacing before it (a
// Linux volume is named by its mount point, which can be any length).
void draw_figure_row(std::string_view left, const TextStyle& left_style, std::string_view right,
                     const TextStyle& right_style) {
  const ImVec2 right_size = measure_text(right, right_style);
  Row row(std::max(measure_text(left, left_style).y, right_size.y));
  // When there is no value, `value_room` is zero and the label may use the whole row.
  const float value_room = right.empty() ? 0.0f : right_size.x + ImGui::GetStyle().ItemSpacing.x;
  // Whole points: the toolkit rounds a label's width up to the next point.
  const std::string shown = shorten_with_ellipsis(left, left_style, std::floor(row.free_width() - value_room));
  row.next_left(measure_text(shown, left_style));
  draw_label(shown, left_style);
  if (!right.empty()) {
    row.next_right(right_size);
    draw_label(right, right_style);
  }
  row.finish();
}

void draw_usage_bar(std::uint64_t total_bytes, std::uint64_t free_bytes) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 6.0f);
  ImGui::Dummy(size);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, min + size, COLOR_BG_DEEP.u32(), 3.0f);
  const float fraction = usage_bar_fraction(total_bytes, free_bytes);
  // usage_bar_fraction returns zero only when the total is zero; in that case only the dark track
  // is painted.
  if (fraction > 0.0f) painter->AddRectFilled(min, {min.x + size.x * fraction, min.y + size.y}, COLOR_ACCENT.u32(), 3.0f);
}

void on_rebuild_registry(ManagerApp& app) {
  if (app.render_only || !rebuild_registry_enabled(app)) return;
  std::vector<std::string> undecided = collect_undecided_foreign_items(app.state.foreign_items);
  // With no undecided foreign items the rebuild starts at once; otherwise a prompt listing them is
  // opened instead.
  if (undecided.empty()) return app.start_registry_rebuild();
  app.state.foreign_prompt = ForeignPrompt{std::move(undecided), std::nullopt};
}

void on_open_mods_folder(ManagerApp& app) {
  if (app.render_only || !app.state.mods_dir || !app.services.opener) return;
  std::error_code ignored;
  // The folder is created first, with any error ignored, and is opened even if creating it failed.
  std::filesystem::create_directories(*app.state.mods_dir, ignored);
  open_path(*app.state.mods_dir, *app.services.opener);
}

// Centres the next item of `width` points in the available width.
void centre_next(float width) {
  // A negative leftover is clamped to zero, so an item wider than the room starts at the left;
  // flooring keeps the position on whole points.
  const float offset = std::max(0.0f, (ImGui::GetContentRegionAvail().x - width) * 0.5f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + IM_FLOOR(offset));
}

void centred_label(std::string_view text, const TextStyle& style) {
  draw_centred_label(text, style, ImGui::GetCursorScreenPos().x, ImGui::GetContentRegionAvail().x);
}

}  // namespace

std::string_view stage_count_label(std::size_t count) { return count == 1 ? "STAGE" : "STAGES"; }

float usage_bar_fraction(std::uint64_t total_bytes, std::uint64_t free_bytes) {
  if (total_bytes == 0) return 0.0f;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The sum saturates at the largest uint64 value instead of wrapping around.
  const std::uint64_t sum = free_bytes > max - total_bytes ? max : total_bytes + free_bytes;
  const float fraction = static_cast<float>(total_bytes) / static_cast<float>(sum);
  // The bar shows installed bytes against installed plus free bytes. Example: 2 GB installed and
  // 98 GB free give 0.02, which is raised to 0.06 so the bar stays visible.
  return std::min(std::max(fraction, 0.06f), 1.0f);
}

std::string_view support_link_text(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() > scheme.size() && url.starts_with(scheme)) url.remove_prefix(scheme.size());
  return url;
}

bool rebuild_registry_enabled(const ManagerApp& app) {
  return !app.state.game_running && !app.job_running() && !app.state.game_build_mismatch &&
         !integrity_check_failed(app.state);
}

void draw_right_rail(ManagerApp& app) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect content = window->ContentRegionRect;
  // A vertical line RAIL_MARGIN left of the content, running a margin beyond it at the top and
  // bottom; paint_panel_line's clipping lets it reach the window's edge.
  paint_panel_line({content.Min.x - RAIL_MARGIN, content.Min.y - RAIL_MARGIN},
                   {content.Min.x - RAIL_MARGIN, content.Max.y + RAIL_MARGIN}, COLOR_BORDER);
  const std::size_t count = app.state.stage_rows.size();
  std::uint64_t total = 0;
  for (const StageRow& row : app.state.stage_rows) total += row.installed_bytes;

  const ImGuiID height_id = window->GetID(CARD_HEIGHT_KEY);
  ImGuiStorage* memory = ImGui::GetStateStorage();
  // On the first frame, before any measurement exists, the card height falls back to
  // SUPPORT_CARD_DEFAULT_HEIGHT.
  const float card_height = memory->GetFloat(height_id, SUPPORT_CARD_DEFAULT_HEIGHT);
  const ImVec2 available = ImGui::GetContentRegionAvail();
  const float available_bottom = ImGui::GetCursorScreenPos().y + available.y;

  // The scroll area shrinks to the registry panel, whose height the previous frame measured.
  const ImGuiID panel_id = window->GetID("kdx_registry_panel_measured_h");
  // The room left above the card and its margin, but at least 60 points. It also serves as the
  // panel's height until the panel has been measured.
  const float scroll_max = std::max(available.y - card_height - RAIL_MARGIN, 60.0f);
  const float panel_height = memory->GetFloat(panel_id, scroll_max);
  // The child shrinks to the measured panel, and it scrolls when the room is smaller than the
  // panel.
  ImGui::BeginChild("kdx_right_rail_scroll", {available.x, std::min(panel_height, scroll_max)}, false);
  draw_registry_panel_frame(count, stage_count_label(count), total, app);
  // The panel's height inside the child, taken from the cursor minus the trailing item spacing.
  const float measured_panel = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
  ImGui::EndChild();

  const float below_scroll = ImGui::GetItemRectMax().y + RAIL_MARGIN;
  // The card is anchored to the bottom of the available space, but never starts above the scroll
  // area's bottom plus the margin.
  const float top = std::max(available_bottom - card_height, below_scroll);
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top});
  // The child's height is kept at least one point.
  ImGui::BeginChild("kdx_support_card_area", {available.x, std::max(card_height, 1.0f)}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const float measured_card = draw_support_card(app);
  ImGui::EndChild();
  bool changed = false;
  // The half-point threshold keeps sub-point differences from being stored and from waking another
  // repaint.
  if (std::fabs(measured_card - card_height) > 0.5f) {
    memory->SetFloat(height_id, measured_card);
    changed = true;
  }
  if (std::fabs(measured_panel - panel_height) > 0.5f) {
    memory->SetFloat(panel_id, measured_panel);
    changed = true;
  }
  // The next frame lays the rail out with the measured heights.
  if (changed && app.repaint_waker) app.repaint_waker();
}

void draw_registry_panel_frame(std::size_t count, std::string_view count_label, std::uint64_t total_bytes,
                               ManagerApp& app) {
  Frame frame({COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 12.0f, 12.0f}});
  draw_registry_panel(count, count_label, total_bytes, app);
}

void draw_registry_panel(std::size_t count, std::string_view count_label, std::uint64_t total_bytes, ManagerApp& app) {
  take_full_width();
  draw_label("STORAGE", CAPTION_STYLE);
  add_space(6.0f);
  // When the integrity check has failed, the panel shows NOT READ in place of figures, and no
  // buttons are drawn.
  if (integrity_check_failed(app.state)) {
    // The start stopped before ~mods or the drive was read: no count or size would be true.
    draw_label("NOT READ", FIGURE_MUTED_STYLE);
    add_space(8.0f);
    return draw_label("DRIVE NOT READ", DRIVE_STYLE);
  }
  draw_figure_row(fmt::format("{} {}", count, count_label), FIGURE_STYLE, format_byte_size(total_bytes),
                  FIGURE_ACCENT_STYLE);
  add_space(8.0f);
  draw_usage_bar(total_bytes, app.state.free_space);
  add_space(8.0f);
  if (app.state.game_root)
    draw_figure_row(fmt::format("FREE ({})", app.state.game_drive), DRIVE_STYLE, format_byte_size(app.state.free_space),
                    FREE_STYLE);
  else
    draw_figure_row("DRIVE NOT SET", DRIVE_STYLE, "", FREE_STYLE);
  // Both buttons are shown only when a mods folder is known.
  if (!app.state.mods_dir) return;
  add_space(10.0f);
  const bool clickable = rebuild_registry_enabled(app);
  // Each button gets its own id scope.
  ImGui::PushID("kdx_rebuild_registry");
  const bool rebuild = draw_rebuild_registry_button(clickable).clicked;
  ImGui::PopID();
  if (rebuild && clickable) on_rebuild_registry(app);
  add_space(6.0f);
  ImGui::PushID("kdx_open_mods_folder");
  const bool open = draw_open_mods_folder_button().clicked;
  ImGui::PopID();
  if (open) on_open_mods_folder(app);
}

WidgetResponse draw_rebuild_registry_button(bool clickable) {
  const RegistryButtonLook look = clickable
                                      ? RegistryButtonLook{COLOR_ACCENT, COLOR_ACCENT_BG, badge_tone_colors(BadgeTone::Accent).stroke}
                                      : RegistryButtonLook{COLOR_TEXT_MUTED, COLOR_BG_DEEP, COLOR_BORDER};
  return registry_button("REBUILD REGISTRY", look, clickable);
}

WidgetResponse draw_open_mods_folder_button() {
  return registry_button("OPEN ~MODS FOLDER", {COLOR_TEXT_STRONG, COLOR_BG_RAISED, COLOR_BORDER_STRONG}, true);
}

float draw_support_card(ManagerApp& app) {
  Frame frame({COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 12.0f, 10.0f}});
  draw_support_card_body(app);
  const ImRect outer = frame.end();
  // A 2-point accent strip along the card's top edge, inset by one point at each side.
  ImGui::GetWindowDrawList()->AddRectFilled({outer.Min.x + 1.0f, outer.Min.y}, {outer.Max.x - 1.0f, outer.Min.y + 2.0f},
                                            COLOR_ACCENT.u32(), 1.0f);
  // draw_right_rail stores this height for the next frame's layout.
  return outer.GetHeight();
}

void draw_support_card_body(ManagerApp& app) {
  take_full_width();
  draw_support_card_content(app);
}

void draw_support_card_content(ManagerApp& app) {
  centred_label("SUPPORT BRIGHTPINE", CARD_HEADING_STYLE);
  add_space(8.0f);
  // Centres the 109-point QR cell within the card.
  centre_next(QR_CELL);
  draw_support_qr_frame(app);
  add_space(8.0f);
  centred_label(credit_line_text(), CREDIT_STYLE);
  add_space(4.0f);
  const std::string_view link = support_link_text(tip_link_url());
  const ImVec2 size = measure_text(link, LINK_STYLE);
  centre_next(size.x);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::PushID("kdx_support_link");
  // The invisible button takes the link's measured size for clicks; the text and its underline are
  // painted over it at the same position.
  const bool clicked = ImGui::InvisibleButton("link", size);
  ImGui::PopID();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ImFont* font = family_font(LINK_STYLE.family, LINK_STYLE.size);
  painter->AddText(font, font->FontSize, min, COLOR_ACCENT.u32(), link.data(), link.data() + link.size());
  painter->AddLine({min.x, min.y + size.y}, {min.x + size.x, min.y + size.y}, COLOR_ACCENT.u32(), 1.0f);
  describe_widget(ImRect(min, min + size), support_link_widget_info());
  // The full URL is opened, not the shortened text shown on screen.
  if (clicked && !app.render_only && app.services.opener) open_url(tip_link_url(), *app.services.opener);
}

void draw_support_qr_frame(ManagerApp& app) {
  const ImVec2 cell_min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({QR_CELL, QR_CELL});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(cell_min, cell_min + ImVec2(QR_CELL, QR_CELL), IM_COL32_WHITE, 4.0f);
  painter->AddRect(cell_min, cell_min + ImVec2(QR_CELL, QR_CELL), COLOR_BORDER_STRONG.u32(), 4.0f, 0, 1.0f);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  // The 99-point image is inset by 5 points so it sits centred in the 109-point cell. The cursor
  // is then put back below the cell so layout continues there.
  ImGui::SetCursorScreenPos(cell_min + ImVec2(5.0f, 5.0f));
  draw_support_qr(app);
  ImGui::SetCursorScreenPos(after);
}

void draw_support_qr(ManagerApp& app) {
  // Without a texture, only the empty white cell is shown.
  if (!app.qr_texture) return;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddImage(imgui_texture_id(*app.qr_texture), min, min + ImVec2(QR_IMAGE, QR_IMAGE));
  describe_widget(ImRect(min, min + ImVec2(QR_IMAGE, QR_IMAGE)), qr_code_widget_info());
}

}  // namespace kdx
