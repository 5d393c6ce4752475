/*
 * Decides whether an action preview's primary button may start its plan, and draws the footer row
 * that offers it. footer_gates derives three flags from the plan and the app state each frame.
 * draw_action_footer uses them to style the primary button and to ignore its clicks while it is
 * disabled. It adds RECHECK SPACE only when space is short, then CANCEL and the space indicator.
 * Each handled click finishes the row at once, so the widgets after it are not drawn that frame.
 */
#include "screens/ui/action_footer.hpp"

#include <fmt/format.h>

#include "app/state/byte_size.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/row.hpp"
#include "screens/ui/text.hpp"

namespace kdx {

namespace {

constexpr TextStyle SPACE_LINE_STYLE{FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED};

// The look of the primary button of an unverified install or update: the warning colours while it
// can be used, grey and unclickable otherwise.
ButtonStyle consent_button_style(bool enabled) {
  const BadgeColors warn = badge_tone_colors(BadgeTone::Warn);
  ButtonStyle style{40.0f, 16.0f, 13.0f, enabled, warn.text, {1.0f, warn.stroke}, COLOR_ON_ACCENT};
  // A disabled consent button turns grey instead of keeping the warning fill, stroke and text
  // colours.
  if (!enabled) {
    style.fill = COLOR_BG_RAISED;
    style.stroke.color = COLOR_BORDER;
    style.text = COLOR_TEXT_MUTED;
  }
  return style;
}

ButtonStyle primary_style(const FooterGates& gates) {
  if (gates.needs_consent) return consent_button_style(gates.primary_enabled);
  return with_min_height(gates.primary_enabled ? BUTTON_PRIMARY : BUTTON_PRIMARY_DISABLED, 40.0f);
}

// Measures the space again and shows the same preview anew: a refresh alone would drop it. The
// pack queue stays as it was.
void recheck_space(ManagerApp& app, const ActionPlan& plan) {
  // refresh runs first. The preview is rebuilt only when the app is left on the Stages screen,
  // from the pack path when the plan has one and otherwise from the stage id.
  app.refresh();
  if (!std::holds_alternative<Screen::Stages>(app.state.screen)) return;
  if (plan.pack_path)
    app.prepare_pack_preview(*plan.pack_path);
  else
    app.prepare_remove_preview(plan.stage_id);
}

}  // namespace

FooterGates footer_gates(const ManagerApp& app, const ActionPlan& plan) {
  FooterGates gates;
  // Equal sizes pass: 500 bytes needed and 500 free gives space_ok.
  gates.space_ok = plan.bytes_free >= plan.bytes_needed;
  const bool unverified = std::holds_alternative<CommunitySigned>(plan.signature_status) ||
                          std::holds_alternative<Unsigned>(plan.signature_status);
  // Removals never need consent, whatever their signature status.
  gates.needs_consent = plan.operation != JournalOperation::Remove && unverified;
  gates.primary_enabled = gates.space_ok && !app.state.game_running && !app.job_running() &&
                          (!gates.needs_consent || plan.unverified_consent);
  return gates;
}

void draw_action_footer(ManagerApp& app, const ActionPlan& plan, const FooterGates& gates) {
  Row row(ImGui::GetContentRegionAvail().y);
  // Only the consent-style primary button gets a minimum width of 160.
  const float min_width = gates.needs_consent ? 160.0f : 0.0f;
  // A click on a disabled primary button is drawn but ignored, and the row goes on.
  if (row_button(row, plan.action_label, primary_style(gates), 0.0f, min_width) && gates.primary_enabled) {
    app.start_operation(plan);
    return row.finish();
  }
  // This is the gap before the first secondary button. With RECHECK SPACE shown, that button takes
  // the 8 and CANCEL gets 0; otherwise CANCEL gets the 8.
  float space = 8.0f;
  if (!gates.space_ok) {
    if (row_button(row, "RECHECK SPACE", with_min_height(BUTTON_SECONDARY, 38.0f), space)) {
      recheck_space(app, plan);
      return row.finish();
    }
    space = 0.0f;
  }
  if (row_button(row, "CANCEL", with_min_height(BUTTON_SECONDARY, 38.0f), space)) {
    app.close_preview();
    return row.finish();
  }
  draw_insufficient_space_badge(row, gates.space_ok, plan.bytes_needed, plan.bytes_free, plan.game_drive);
  row.finish();
}

void draw_insufficient_space_badge(Row& row, bool space_ok, std::uint64_t bytes_needed, std::uint64_t bytes_free,
                                   std::string_view drive) {
  // When space is short, the red pill replaces the size line and is placed at the right edge by
  // its measured size.
  if (!space_ok) {
    row.next_right(badge_pill_size("INSUFFICIENT DISK SPACE"));
    return draw_badge_pill("INSUFFICIENT DISK SPACE", badge_tone_colors(BadgeTone::Error));
  }
  const std::string line = fmt::format("Req: {}  \xC2\xB7  Free ({}): {}", format_byte_size(bytes_needed), drive,
                                       format_byte_size(bytes_free));
  row.next_right(measure_text(line, SPACE_LINE_STYLE));
  draw_label(line, SPACE_LINE_STYLE);
}

}  // namespace kdx
