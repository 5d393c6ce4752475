/*
 * Draws the central panel's body each frame: the result notice, the foreign-registry prompt and
 * the state banners stacked at the top, then the current screen's content, chosen by visiting the
 * screen variant. Most pieces are framed cards built through a Frame that opens before the content
 * and ends after it, yielding the card's rectangle for extra painting such as stripes and
 * outlines. Child drawers only set local flags or fill a CardRequests; the code here acts on them
 * after drawing, and opens or refreshes nothing when the app is render_only.
 */
#include "screens/ui/screen_body.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/page_links.hpp"
#include "app/state/manager_app.hpp"
#include "app/state/selections.hpp"
#include "base/text.hpp"
#include "screens/ui/action_preview.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/banner.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/conflict_screens.hpp"
#include "screens/ui/foreign_packs.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/heading.hpp"
#include "screens/ui/id_scope.hpp"
#include "screens/ui/layout.hpp"
#include "screens/ui/opening.hpp"
#include "screens/ui/painting.hpp"
#include "screens/ui/stage_card.hpp"
#include "screens/ui/stage_groups.hpp"
#include "screens/ui/stage_list.hpp"
#include "screens/ui/status_screens.hpp"
#include "screens/ui/window_frame.hpp"

namespace kdx {

namespace {

// A left stripe over a card, `inset` points short of its top and bottom.
void paint_left_stripe(const ImRect& card, float inset, Color color) {
  // The stripe is 3 points wide with 2-point corners; with inset 3, a card from y 100 to 180 gets
  // a stripe from 103 to 177.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(card.Min.x, card.Min.y + inset),
                                            ImVec2(card.Min.x + 3.0f, card.Max.y - inset), color.u32(), 2.0f);
}

// The Frame exists before the body draws, so the content lands inside it; end() closes it and
// returns the card's rectangle, which callers paint over.
template <typename Body>
ImRect draw_card(const FrameStyle& style, Body&& body) {
  Frame frame(style);
  body();
  return frame.end();
}

// Fill and a 1-point stroke come from the badge tone; corners round at 6 and the margins are the
// caller's.
FrameStyle tone_card(BadgeTone tone, const Margins& margins) {
  const BadgeColors colors = badge_tone_colors(tone);
  return {colors.fill, {1.0f, colors.stroke}, 6.0f, margins};
}

const FrameStyle PLAIN_CARD{COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {16.0f, 16.0f, 16.0f, 16.0f}};

void draw_result_banner(AppState& state) {
  const IdScope scope("kdx_success_notice");
  bool dismissed = false;
  const ImRect card = draw_card(tone_card(BadgeTone::Ok, {16.0f, 12.0f, 10.0f, 10.0f}), [&] {
    draw_success_notice(state.result_banner->title, state.result_banner->text, dismissed);
  });
  paint_left_stripe(card, 3.0f, badge_tone_colors(BadgeTone::Ok).text);
  // The close button only sets the flag while drawing; resetting after the card is finished
  // removes the notice from the next frame on.
  if (dismissed) state.result_banner.reset();
  add_space(10.0f);
}

void draw_foreign_prompt(ManagerApp& app) {
  const IdScope scope("kdx_foreign_prompt");
  // Joins the stems for display: stems a and b become "a, b".
  const std::string joined = fmt::format("{}", fmt::join(app.state.foreign_prompt->stems, ", "));
  ForeignPromptChoice choice;
  draw_card(tone_card(BadgeTone::Info, {14.0f, 14.0f, 14.0f, 14.0f}),
            [&] { draw_foreign_registries_dialog(joined, choice); });
  // Applied only after the card has closed; the choice holds whatever the dialog wrote into it.
  apply_foreign_prompt_choice(app, choice);
  add_space(10.0f);
}

// Each banner appears only while its state field is set and is followed by 10 points of space; the
// clickable ones each get their own named IdScope.
void draw_state_banners(ManagerApp& app) {
  AppState& state = app.state;
  if (state.game_running) {
    const IdScope scope("kdx_game_running_banner");
    const BannerClicks clicks = draw_banner(BadgeTone::Warn, "ASSETTO CORSA RALLY IS RUNNING",
                                            "Close the game before installing, updating, or removing stages.",
                                            BannerAction{"RECHECK NOW", false});
    // In a render_only pass the banner is drawn, but its clicks neither refresh nor open anything.
    if (clicks.action && !app.render_only) app.refresh();
    add_space(10.0f);
  }
  if (state.competing_registry) {
    const IdScope scope("kdx_competing_registry_banner");
    // Held by value, so the text and the folder below do not refer into state.competing_registry.
    const CompetingRegistry conflict = *state.competing_registry;
    const BannerClicks clicks = draw_banner(
        BadgeTone::Error, "COMPETING MENU REGISTRY DETECTED",
        fmt::format("Conflicting file(s) in ~mods: {}. ACR loads only one menu registry at a time; remove conflicting "
                    "registry mods to continue.",
                    fmt::join(conflict.files, ", ")),
        BannerAction{"OPEN ~MODS", true}, "RECHECK");
    if (clicks.action && !app.render_only) open_path(conflict.mods_dir, app_opener(app));
    if (clicks.secondary && !app.render_only) app.refresh();
    add_space(10.0f);
  }
  if (state.acr_daily_notice) {
    draw_banner(BadgeTone::Info, "ACR DAILY COEXISTENCE ACTIVE", *state.acr_daily_notice);
    add_space(10.0f);
  }
  if (state.game_build_mismatch) {
    const IdScope scope("kdx_game_updated_banner");
    const BannerClicks clicks = draw_banner(
        BadgeTone::Warn, "GAME UPDATED — MANAGER UPDATE NEEDED",
        fmt::format("Detected ACR build {} (last verified {}). Registry rebuild is paused so stock menus stay intact.",
                    state.game_build_mismatch->detected, state.game_build_mismatch->verified),
        BannerAction{"RECHECK", false});
    if (clicks.action && !app.render_only) app.refresh();
    add_space(10.0f);
  }
  if (state.status_notice) {
    const IdScope scope("kdx_status_notice");
    bool dismissed = false;
    draw_card({COLOR_BG_CARD, {1.0f, COLOR_BORDER_STRONG}, 6.0f, {12.0f, 12.0f, 8.0f, 8.0f}},
              [&] { draw_dismissible_notice(*state.status_notice, dismissed); });
    if (dismissed) state.status_notice.reset();
    add_space(10.0f);
  }
}

void draw_empty_stage_list(ManagerApp& app) {
  draw_section_heading("INSTALLED STAGES");
  add_space(14.0f);
  // The empty card's height is derived from the vertical space left, measured before the card
  // begins.
  const float height = empty_state_height(ImGui::GetContentRegionAvail().y);
  const ImRect card = draw_card({COLOR_BG_DEEP, {0.0f, COLOR_BG_DEEP}, 8.0f, {28.0f, 28.0f, 28.0f, 28.0f}},
                                [&] { draw_empty_state_frame(height, app); });
  ImRect outline = card;
  // Shrunk by 1 point so the 1.5-point dashed outline sits inside the card edge rather than on it.
  outline.Expand(-1.0f);
  paint_dashed_rect(*ImGui::GetWindowDrawList(), outline, {1.5f, COLOR_BORDER_STRONG}, 8.0f, 6.0f);
  if (!app.state.foreign_items.empty()) {
    add_space(16.0f);
    draw_foreign_pack_list(app);
  }
}

void draw_updates_banner(ManagerApp& app) {
  AppState& state = app.state;
  // Dismissal lasts while updates_dismissed stays set; the names are recollected from the stage
  // rows each frame.
  if (state.updates_dismissed) return;
  const std::vector<std::string> names = collect_stages_with_updates(state.stage_rows);
  if (names.empty()) return;
  const IdScope scope("kdx_updates_banner");
  const std::size_t n = names.size();
  // One stage gives "Update available for 1 stage: A"; two give "Update available for 2 stages: A,
  // B".
  const std::string message =
      fmt::format("Update available for {} stage{}: {}", n, n == 1 ? "" : "s", fmt::join(names, ", "));
  bool dismiss = false;
  bool open = false;
  const ImRect card = draw_card(tone_card(BadgeTone::Accent, {16.0f, 12.0f, 10.0f, 10.0f}), [&] {
    draw_updates_banner_row(n == 1 ? "STAGE UPDATE AVAILABLE" : "STAGE UPDATES AVAILABLE", message, dismiss, open);
  });
  paint_left_stripe(card, 3.0f, COLOR_ACCENT);
  if (open && !app.render_only) open_url(stages_page_url(), app_opener(app));
  if (dismiss) state.updates_dismissed = true;
  add_space(12.0f);
}

// The gate for stage actions: no running game, no competing registry, no build mismatch and no job
// in progress.
bool can_act(const ManagerApp& app) {
  const AppState& state = app.state;
  return !state.game_running && !state.competing_registry && !state.game_build_mismatch && !app.job_running();
}

// acting is computed once for every card; groups hold indexes into stage_rows, so the rows must
// stay unchanged while the groups are drawn.
void draw_stage_groups(ManagerApp& app, const std::vector<RallyGroup>& groups, CardRequests& requests) {
  const bool acting = can_act(app);
  const std::vector<StageRow>& rows = app.state.stage_rows;
  for (const RallyGroup& group : groups) {
    draw_rally_group_row(group.rows.size(), group.total_bytes, group.rally_name);
    add_space(6.0f);
    for (const std::size_t index : group.rows) {
      const StageRow& row = rows[index];
      const BadgeColors colors = surface_badge_colors(row.surface_label);
      const ImRect card = draw_card({COLOR_BG_CARD, {1.0f, COLOR_BORDER}, 6.0f, {16.0f, 14.0f, 11.0f, 11.0f}},
                                    [&] { draw_stage_card_columns(row, colors, app, acting, requests); });
      // Legacy rows get the warning colour, others the text colour of their surface badge; the
      // stripe is inset 4 points.
      paint_left_stripe(card, 4.0f, row.is_legacy ? badge_tone_colors(BadgeTone::Warn).text : colors.text);
      add_space(8.0f);
    }
    add_space(10.0f);
  }
}

void draw_stage_list(ManagerApp& app) {
  // The needle and the groups are taken before the header draws, so they follow the filter as it
  // stood at the start of the frame.
  const std::string needle = stage_filter_needle(app.state.stage_filter);
  const std::vector<RallyGroup> groups = group_stage_rows(app.state.stage_rows, needle);
  draw_stage_list_header(app.state.stage_filter, app.state.stage_rows);
  add_space(12.0f);
  draw_updates_banner(app);
  // One CardRequests gathers every card's clicks and is applied only after the whole list,
  // including the foreign packs, has been drawn.
  CardRequests requests;
  draw_stage_groups(app, groups, requests);
  draw_foreign_pack_list(app);
  add_space(4.0f);
  draw_label("Drop another .kdxstage file anywhere in this window to add or update.",
             {FontFamily::Proportional, 12.5f, COLOR_TEXT_MUTED});
  apply_card_requests(app, requests);
}

void draw_preview_screen(const Screen::ActionPreview& screen, ManagerApp& app) {
  const ActionPlan& plan = screen.plan;
  draw_section_heading(plan.title);
  add_space(10.0f);
  std::optional<TextureHandle> texture;
  // The texture is loaded only when the plan carries a contact sheet; its key joins the stage id
  // and the short build id, e.g. "preview_s1_ab12".
  if (plan.contact_sheet_jpeg)
    texture = app.load_stage_art_texture(fmt::format("preview_{}_{}", plan.stage_id, plan.short_build_id),
                                         *plan.contact_sheet_jpeg);
  std::optional<ContactSheetView> request;
  draw_card(PLAIN_CARD, [&] { draw_action_preview(plan, texture, app.state.screen, app.render_only, request); });
  add_space(6.0f);
  // Only a request made this frame replaces app.contact_sheet.
  if (request) app.contact_sheet = std::move(request);
}

void draw_recovery_screen(const Screen::JournalRecovery& screen, ManagerApp& app) {
  draw_banner(BadgeTone::Warn, "PREVIOUS OPERATION INTERRUPTED",
              fmt::format("Stage '{}' ({}) stopped during step '{}'.", screen.stage_id, screen.operation_text,
                          screen.state_text));
  add_space(14.0f);
  draw_card(PLAIN_CARD, [&] { draw_journal_recovery(screen, app); });
}

void draw_legacy_screen(const Screen::LegacyConflict& screen, ManagerApp& app) {
  const BadgeColors warn = badge_tone_colors(BadgeTone::Warn);
  const ImRect card = draw_card({COLOR_BG_CARD, {1.0f, warn.stroke}, 8.0f, {22.0f, 22.0f, 22.0f, 22.0f}},
                                [&] { draw_legacy_conflict(screen, app); });
  // A 3-point bar in the warning text colour across the top, inset 1 point on each side so it
  // stays inside the 1-point border.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(card.Min.x + 1.0f, card.Min.y),
                                            ImVec2(card.Max.x - 1.0f, card.Min.y + 3.0f), warn.text.u32(), 2.0f);
}

// Visitor over the screen variant, with one overload per screen kind; Stages switches to the empty
// layout when there are no stage rows.
struct ContentDrawer {
  ManagerApp& app;
  void operator()(const Screen::FirstStart&) const { draw_first_start_screen(app); }
  void operator()(const Screen::GameNotFound& screen) const { draw_game_not_found_screen(app, screen); }
  void operator()(const Screen::Stages&) const {
    if (app.state.stage_rows.empty())
      draw_empty_stage_list(app);
    else
      draw_stage_list(app);
  }
  void operator()(const Screen::ActionPreview& screen) const { draw_preview_screen(screen, app); }
  void operator()(const Screen::Working& screen) const { draw_working_screen(screen); }
  void operator()(const Screen::JournalRecovery& screen) const { draw_recovery_screen(screen, app); }
  void operator()(const Screen::LegacyConflict& screen) const { draw_legacy_screen(screen, app); }
  void operator()(const Screen::BrokenPack& screen) const { draw_broken_pack_screen(screen, app.state.screen); }
  void operator()(const Screen::IntegrityCheckFailed& screen) const { draw_integrity_check_failed_screen(screen); }
};

}  // namespace

void draw_success_notice(std::string_view title, std::string_view message, bool& dismissed) {
  // The text width is the available width less 48, but never under 220: 400 available gives 352
  // and a 324-point column after the 28-point gutter for the mark; 200 available gives 220 and
  // 192.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 48.0f, 220.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  const BadgeColors ok = badge_tone_colors(BadgeTone::Ok);
  const float column = width - 28.0f;
  const TextStyle title_style{FontFamily::ArchivoBlack, 12.5f, ok.text};
  const TextStyle message_style{FontFamily::Proportional, 12.0f, COLOR_TEXT_STRONG};
  const float column_height = measure_text(title, title_style, column).y + ImGui::GetStyle().ItemSpacing.y + 2.0f +
                              measure_text(message, message_style, column).y;
  const ButtonStyle close = with_min_height(BUTTON_SMALL, 26.0f);
  // The row is as tall as the tallest of the text column, a 20-point floor and the close button.
  const float height = std::max({column_height, 20.0f, styled_button_size("×", close).y});

  // The check mark sits 10 points in, centred vertically in a circle of radius 9.
  const ImVec2 mark = ImFloor(ImVec2(origin.x + 10.0f, origin.y + height * 0.5f));
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddCircleFilled(mark, 9.0f, ok.text.u32());
  paint_check_mark(*painter, mark, 10.0f, ok.fill);

  ImGui::SetCursorScreenPos(ImVec2(origin.x + 26.0f, ImFloor(origin.y + (height - column_height) * 0.5f)));
  ImGui::BeginGroup();
  draw_label(title, title_style, column);
  add_space(2.0f);
  draw_label(message, message_style, column);
  ImGui::EndGroup();

  const ImVec2 close_size = styled_button_size("×", close);
  // Right-aligned to the window's work rectangle and centred in the row's height.
  ImGui::SetCursorScreenPos(ImFloor(ImVec2(right - close_size.x, origin.y + (height - close_size.y) * 0.5f)));
  if (draw_styled_button("×", close).clicked) dismissed = true;
  claim_full_width();
  // Everything above was placed by absolute position; going back to the origin and adding a
  // zero-width dummy of the row height advances the layout by exactly one row.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(0.0f, height));
}

void draw_dismissible_notice(std::string_view text, bool& dismissed) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  const ButtonStyle style = with_min_height(BUTTON_SMALL, 26.0f);
  const ImVec2 button = styled_button_size("DISMISS", style);
  const TextStyle text_style{FontFamily::Proportional, 12.5f, COLOR_TEXT_STRONG};
  // The text gets what remains beside the button after a 12-point gap, at least 100: 500 points to
  // the right edge with an 80-wide button leave 408.
  const float text_width = std::max(right - origin.x - button.x - 12.0f, 100.0f);
  const float text_height = measure_text(text, text_style, text_width).y;
  const float height = std::max(text_height, button.y);
  ImGui::SetCursorScreenPos(ImVec2(origin.x, ImFloor(origin.y + (height - text_height) * 0.5f)));
  draw_label(text, text_style, text_width);
  ImGui::SetCursorScreenPos(ImFloor(ImVec2(right - button.x, origin.y + (height - button.y) * 0.5f)));
  if (draw_styled_button("DISMISS", style).clicked) dismissed = true;
  claim_full_width();
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(0.0f, height));
}

void apply_card_requests(ManagerApp& app, CardRequests& requests) {
  // The contact sheet view is moved out of requests, not copied.
  if (requests.contact_sheet)
    app.contact_sheet = std::move(requests.contact_sheet);
  else if (requests.remove_stage_id)
    app.prepare_remove_preview(*requests.remove_stage_id);
  else if (requests.backup_legacy)
    app.show_legacy_conflict(std::nullopt, std::nullopt);
}

void draw_screen_body(ManagerApp& app) {
  if (app.state.result_banner) draw_result_banner(app.state);
  if (app.state.foreign_prompt) draw_foreign_prompt(app);
  draw_state_banners(app);
  // Copied before visiting, so the alternative being drawn stays alive even if a drawer replaces
  // app.state.screen during the visit.
  const Screen screen = app.state.screen;
  const IdScope scope(central_scroll_id(app.state));
  std::visit(ContentDrawer{app}, static_cast<const screen_kind::Variant&>(screen));
}

}  // namespace kdx
