/*
 * Draws the body of an action preview from an ActionPlan: title, maker, version lines,
 * verification and consent blocks, the approved-art section, the file list, the disk-space box and
 * a registry note. Most blocks are draw_block frames tinted by a badge tone and stacked top to
 * bottom with fixed gaps. The plan is read-only. There are two outputs: the consent checkbox,
 * written into the live screen's plan while it still shows a preview, and a contact-sheet view
 * request, set when the art section is clicked outside render-only mode. The public functions at
 * the end compute the texts, tones and widths that the drawing uses.
 */
#include "screens/ui/action_preview.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/state/byte_size.hpp"
#include "screens/texture_id.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/frame.hpp"
#include "screens/ui/layout.hpp"
#include "screens/ui/stage_card.hpp"

namespace kdx {

namespace {

const Margins BOX_MARGINS{10.0f, 10.0f, 6.0f, 6.0f};
const Margins VERIFICATION_MARGINS{10.0f, 10.0f, 7.0f, 7.0f};
const Margins NOTICE_MARGINS{10.0f, 10.0f, 8.0f, 8.0f};

// Fill and stroke colour come from the tone and the rounding is fixed at 5; only the stroke width
// varies between calls.
FrameStyle tone_box(BadgeTone tone, const Margins& margins, float stroke = 1.0f) {
  const BadgeColors colors = badge_tone_colors(tone);
  return {colors.fill, {stroke, colors.stroke}, 5.0f, margins};
}

// A block frame whose content spans the card.
template <typename Body>
void draw_block(const FrameStyle& style, Body&& body) {
  // claim_full_width runs before the body so the frame spans the card even when the body is
  // narrow; end closes the frame after the body has been laid out.
  Frame frame(style);
  claim_full_width();
  body();
  frame.end();
}

std::string_view shown_maker_url(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  return url.size() > 7 && url.starts_with(prefix) ? url.substr(prefix.size()) : url;
}

void draw_preview_title_row(const ActionPlan& plan) {
  WrapRow row(6.0f, 4.0f);
  wrapped_label(row, fmt::format("{}  —  {}", plan.rally_name, plan.stage_name),
                {FontFamily::ArchivoExtraBold, 16.5f, COLOR_TEXT_STRONG});
  if (plan.surface_label) wrapped_badge(row, *plan.surface_label, surface_badge_colors(*plan.surface_label));
  if (plan.length_km) wrapped_badge(row, fmt::format("{:.1f} KM", *plan.length_km), badge_tone_colors(BadgeTone::NeutralLight));
  // A draft shows only the DRAFT badge; ART APPROVED also needs a verified signature and a
  // recorded approver.
  if (plan.is_draft)
    wrapped_badge(row, "DRAFT · DEV TEST", badge_tone_colors(BadgeTone::Warn));
  else if (signature_status_is_verified(plan.signature_status) && plan.art_approved_by)
    wrapped_badge(row, "ART APPROVED", badge_tone_colors(BadgeTone::Ok));
  row.finish();
}

void draw_maker_line(const ActionPlan& plan) {
  WrapRow row;
  wrapped_label(row, fmt::format("Maker: {}", plan.maker_name), {FontFamily::Proportional, 13.0f, COLOR_TEXT});
  // The separator and the shortened address appear only when the plan has a maker URL.
  if (plan.maker_url) {
    wrapped_label(row, "•", {FontFamily::Proportional, 12.5f, COLOR_TEXT_MUTED});
    wrapped_label(row, shown_maker_url(*plan.maker_url), {FontFamily::Monospace, 11.5f, COLOR_ACCENT});
  }
  row.finish();
}

std::string version_line(const ActionPlan& plan) {
  // A removal reports the installed version and falls back to the plan's own version when none is
  // known. An install over an existing version shows old and new, and a fresh install shows only
  // the new one.
  if (plan.operation == JournalOperation::Remove)
    return fmt::format("INSTALLED: {}  •  ID {}", plan.installed_version_full.value_or(plan.version_full),
                       plan.short_build_id);
  if (plan.installed_version_full)
    return fmt::format("INSTALLED: {} -> NEW: {}  •  ID {}", *plan.installed_version_full, plan.version_full,
                       plan.short_build_id);
  return fmt::format("VERSION: {}  •  ID {}", plan.version_full, plan.short_build_id);
}

void draw_version_change_box(const ActionPlan& plan) {
  // Uses the short installed version if present, otherwise the full one, otherwise the literal
  // word installed.
  const std::string installed =
      plan.installed_version_short.value_or(plan.installed_version_full.value_or("installed"));
  const std::string change = fmt::format("INSTALLED: {} -> NEW: {}", installed, plan.version_short);
  switch (plan.version_relation) {
    case VersionRelation::Newer:
      add_space(8.0f);
      draw_block(tone_box(BadgeTone::Ok, BOX_MARGINS), [&] {
        draw_label(change, {FontFamily::AzeretBold, 12.0f, badge_tone_colors(BadgeTone::Ok).text},
                   ImGui::GetContentRegionAvail().x);
      });
      return;
    case VersionRelation::Older:
      add_space(8.0f);
      draw_block(tone_box(BadgeTone::Warn, BOX_MARGINS), [&] {
        draw_label(fmt::format("DOWNGRADE WARNING — {} (older build than currently installed)", change),
                   {FontFamily::AzeretBold, 12.0f, badge_tone_colors(BadgeTone::Warn).text},
                   ImGui::GetContentRegionAvail().x);
      });
      return;
    case VersionRelation::Same:
      add_space(8.0f);
      draw_block({COLOR_BG_DEEP, {1.0f, COLOR_BORDER_STRONG}, 5.0f, BOX_MARGINS}, [&] {
        draw_label(fmt::format("REINSTALLING SAME VERSION — {}", change), {FontFamily::AzeretBold, 11.5f, COLOR_TEXT},
                   ImGui::GetContentRegionAvail().x);
      });
      return;
    // Fresh installs and removals get neither a box nor the gap before it.
    case VersionRelation::NotInstalled:
    case VersionRelation::Removal:
      return;
  }
}

void draw_verification_row(const ActionPlan& plan) {
  const bool verified = signature_status_is_verified(plan.signature_status);
  add_space(8.0f);
  // The frame is green only for a verified signature; every other status gets the warning tone.
  draw_block(tone_box(verified ? BadgeTone::Ok : BadgeTone::Warn, VERIFICATION_MARGINS), [&] {
    WrapRow row;
    wrapped_verification_badge(row, plan.signature_status);
    wrapped_label(row, verification_detail_text(plan.signature_status, plan.sandbox_package_count),
                  {FontFamily::Proportional, 11.5f, COLOR_TEXT}, 4.0f);
    row.finish();
  });
}

// A warning's title in the bold monospace family, `gap` points, and its body, both wrapping.
void draw_warning_texts(std::string_view title, const TextStyle& title_style, float gap, std::string_view body) {
  const float width = ImGui::GetContentRegionAvail().x;
  draw_label(title, title_style, width);
  add_space(gap);
  draw_label(body, {FontFamily::Proportional, 11.5f, COLOR_TEXT_STRONG}, width);
}

void draw_unverified_consent(const ActionPlan& plan, Screen& live_screen) {
  add_space(8.0f);
  draw_block(tone_box(BadgeTone::Warn, NOTICE_MARGINS), [&] {
    draw_warning_texts("UNVERIFIED EXTERNAL STAGE — REVIEW BEFORE INSTALLING",
                       {FontFamily::AzeretBold, 11.0f, badge_tone_colors(BadgeTone::Warn).text}, 4.0f,
                       "Automated .pak/.utoc/.ucas sandbox checks passed, but this pack is not signed by Brightpine and "
                       "is not in the official TrustCatalog. Only install stages from sources you trust.");
    add_space(6.0f);
    constexpr std::string_view label =
        "I understand this stage is not verified by the Brightpine catalog and install it at my own risk";
    // The plan is const, so the checkbox edits a local flag. A change is written back only while
    // the live screen is still an ActionPreview, and the plan being drawn keeps its old value for
    // the rest of this frame.
    bool consent = plan.unverified_consent;
    ImGui::PushFont(family_font(FontFamily::Proportional, 12.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    const bool changed = ImGui::Checkbox(label.data(), &consent);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The checkbox is reported with the Button role and its full label text.
    describe_widget(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), {WidgetRole::Button, true, std::string(label)});
    if (!changed) return;
    if (auto* preview = std::get_if<Screen::ActionPreview>(&live_screen)) preview->plan.unverified_consent = consent;
  });
}

void draw_overwrite_verified_warning() {
  add_space(8.0f);
  draw_block(tone_box(BadgeTone::Error, NOTICE_MARGINS, 1.5f), [] {
    draw_warning_texts("WARNING: OVERWRITING A VERIFIED STAGE WITH AN UNVERIFIED PACK",
                       {FontFamily::AzeretBold, 11.5f, badge_tone_colors(BadgeTone::Error).text}, 3.0f,
                       "The currently installed version of this stage is VERIFIED. Proceeding will replace it with an "
                       "unverified external archive.");
  });
}

void draw_draft_art_notice() {
  add_space(8.0f);
  draw_block(tone_box(BadgeTone::Warn, VERIFICATION_MARGINS), [] {
    WrapRow row;
    wrapped_badge(row, "DRAFT · DEV TEST", badge_tone_colors(BadgeTone::Warn));
    wrapped_label(row, "Local test build — menu art not approved for public release (installable locally into ACR).",
                  {FontFamily::Proportional, 11.5f, badge_tone_colors(BadgeTone::Warn).text}, 4.0f);
    row.finish();
  });
}

ContactSheetView preview_contact_sheet_view(const ActionPlan& plan, const std::string& approval) {
  // The view id joins the stage id and the short build id; without embedded art bytes, a default
  // SharedBytes is passed.
  return {fmt::format("preview_{}_{}", plan.stage_id, plan.short_build_id),
          fmt::format("{} — {}", plan.rally_name, plan.stage_name), approval,
          plan.contact_sheet_jpeg.value_or(SharedBytes())};
}

// The clickable preview image at the right edge, vertically centred on `centre_y`.
bool draw_contact_sheet_preview(const TextureHandle& texture, float right, float centre_y) {
  // The height is fixed at 68, and the width follows the texture's aspect ratio through
  // contact_sheet_preview_width.
  const ImVec2 size(contact_sheet_preview_width(texture.width, texture.height), 68.0f);
  // Only the corner is floored, so the image starts on a whole pixel and keeps its exact size.
  const ImRect rect(ImFloor(ImVec2(right - size.x, centre_y - size.y * 0.5f)),
                    ImFloor(ImVec2(right - size.x, centre_y - size.y * 0.5f)) + size);
  const ImGuiID id = widget_id("##contact_sheet_preview");
  // ItemAdd returns false when the rectangle is clipped away; then nothing is drawn and no click
  // is reported.
  if (!ImGui::ItemAdd(rect, id)) return false;
  bool hovered = false;
  bool held = false;
  const bool clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held);
  ImGui::GetWindowDrawList()->AddImageRounded(imgui_texture_id(texture), rect.Min, rect.Max, ImVec2(0, 0), ImVec2(1, 1),
                                              IM_COL32_WHITE, 4.0f);
  return clicked;
}

void draw_contact_sheet_section(const ActionPlan& plan, const std::optional<TextureHandle>& texture, bool render_only,
                                std::optional<ContactSheetView>& request) {
  // Called only when art_approved_by is set, which this dereference requires.
  const std::string approval = approval_text(*plan.art_approved_by, plan.art_approved_date);
  add_space(8.0f);
  draw_block({COLOR_BG_DEEP, {1.0f, badge_tone_colors(BadgeTone::Ok).stroke}, 5.0f, NOTICE_MARGINS}, [&] {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float right = window->WorkRect.Max.x;
    bool clicked = false;
    // The texts keep clear of the preview image at the right edge.
    if (texture)
      window->WorkRect.Max.x -=
          contact_sheet_preview_width(texture->width, texture->height) + ImGui::GetStyle().ItemSpacing.x;
    // The group makes GetItemRectMax, read after EndGroup, cover every text line; the block's
    // height is taken from it.
    ImGui::BeginGroup();
    WrapRow row;
    wrapped_badge(row, "ART APPROVED", badge_tone_colors(BadgeTone::Ok));
    wrapped_label(row, approval, {FontFamily::Monospace, 11.5f, COLOR_TEXT_STRONG}, 4.0f);
    row.finish();
    add_space(4.0f);
    draw_label("Embedded contact sheet SHA-256 verified against meta/menu_art_approval.json.",
               {FontFamily::Proportional, 11.0f, COLOR_TEXT_MUTED}, window->WorkRect.Max.x - origin.x);
    if (plan.contact_sheet_jpeg) {
      add_space(4.0f);
      clicked = draw_text_link("VIEW FULL CONTACT SHEET", "VIEW FULL CONTACT SHEET",
                               {FontFamily::AzeretBold, 10.5f, COLOR_ACCENT})
                    .clicked;
    }
    ImGui::EndGroup();
    // The width is restored before the image is placed, so later content has the full width again.
    window->WorkRect.Max.x = right;
    // The height is at least the image height, so a short text column still leaves room for the
    // 68-high preview.
    const float height = std::max(ImGui::GetItemRectMax().y - origin.y, 68.0f);
    // The preview is drawn before || tests clicked, so the image appears even when the link was
    // already clicked.
    if (texture) clicked = draw_contact_sheet_preview(*texture, right, origin.y + height * 0.5f) || clicked;
    // The cursor returns to the origin, and a Dummy of the final height advances it once for both
    // columns.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(0.0f, height));
    // A click opens nothing in render-only mode or when the plan has no embedded art bytes.
    if (clicked && !render_only && plan.contact_sheet_jpeg) request = preview_contact_sheet_view(plan, approval);
  });
}

// One file line: the action badge, the path wrapping in the room left of the size, and the size at
// the right edge, all centred on the line's middle.
void draw_file_line(const PlanFile& file) {
  const TextStyle path_style{FontFamily::Monospace, 11.5f, COLOR_TEXT_STRONG};
  const TextStyle size_style{FontFamily::Monospace, 11.5f, COLOR_TEXT_MUTED};
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  // Zero-byte files show no size, and the path gets no room reserved for one.
  const std::string size = file.bytes != 0 ? format_byte_size(file.bytes) : std::string();
  const ImVec2 size_extent = measure_text(size, size_style);
  const ImVec2 badge = badge_pill_size(file.action);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float path_left = origin.x + badge.x + 6.0f + spacing;
  const float size_room = file.bytes != 0 ? size_extent.x + spacing : 0.0f;
  // Example: a badge 60 wide and spacing 8 start the path 74 right of the origin. The path width
  // is kept at least 1, never zero or negative.
  const float path_width = std::max(right - size_room - path_left, 1.0f);
  const ImVec2 path = measure_text(file.path, path_style, path_width);
  const float height = std::max(badge.y, path.y);
  // Centres an item of item_height in the line: a line height of 30 and a badge of 18 put the
  // badge 6 down.
  const auto centred = [&](float x, float item_height) {
    ImGui::SetCursorScreenPos(ImVec2(x, ImFloor(origin.y + (height - item_height) * 0.5f)));
  };
  centred(origin.x, badge.y);
  draw_badge_pill(file.action, badge_tone_colors(file_action_tone(file.action)));
  centred(path_left, path.y);
  draw_label(file.path, path_style, path_width);
  if (file.bytes != 0) {
    centred(ImFloor(right - size_extent.x), size_extent.y);
    draw_label(size, size_style);
  }
  // The three items were placed at absolute positions, so the cursor returns to the origin and one
  // Dummy of the line height advances the layout.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(0.0f, height));
}

void draw_file_list(const ActionPlan& plan) {
  draw_block({COLOR_BG_DEEP, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 8.0f, 8.0f}}, [&] {
    for (const PlanFile& file : plan.files) {
      draw_file_line(file);
      // The 3-point gap follows every line, including the last.
      add_space(3.0f);
    }
  });
}

void draw_disk_space(const ActionPlan& plan) {
  const std::string text = disk_space_text(plan.bytes_needed, plan.bytes_free, plan.game_drive);
  // Same threshold as footer_gates: equal sizes count as enough.
  if (plan.bytes_free >= plan.bytes_needed) {
    draw_block({COLOR_BG_DEEP, {1.0f, COLOR_BORDER}, 6.0f, {12.0f, 12.0f, 8.0f, 8.0f}}, [&] {
      draw_label_keeping_sizes(text, {FontFamily::Monospace, 11.5f, COLOR_TEXT}, ImGui::GetContentRegionAvail().x);
    });
    return;
  }
  // When space is short, the box switches to bold error-toned text and margins of 10 instead of 8.
  const BadgeColors error = badge_tone_colors(BadgeTone::Error);
  draw_block({error.fill, {1.0f, error.stroke}, 6.0f, {12.0f, 12.0f, 10.0f, 10.0f}}, [&] {
    draw_label_keeping_sizes(text, {FontFamily::AzeretBold, 11.5f, error.text}, ImGui::GetContentRegionAvail().x);
  });
}

std::string registry_note(std::uint64_t queued) {
  constexpr std::string_view note = "Rebuilds zz_kdx_registry_P (9 DataTables) for all installed KDX stages.";
  // With 2 queued packs, the note gains (+2 more pack(s) queued next).
  if (queued == 0) return std::string(note);
  return fmt::format("{} (+{} more pack(s) queued next)", note, queued);
}

}  // namespace

// Matches are exact and case-sensitive; any other action text, including lower case, gets the Info
// tone.
BadgeTone file_action_tone(std::string_view action) {
  if (action == "DELETE") return BadgeTone::Error;
  if (action == "REPLACE" || action == "REBUILD") return BadgeTone::Warn;
  return BadgeTone::Info;
}

float contact_sheet_preview_width(std::uint32_t width, std::uint32_t height) {
  // A zero height would divide by zero, so it falls back to 16:9, about 120.9 wide.
  if (height == 0) return 68.0f * 16.0f / 9.0f;
  // The aspect is clamped to 0.5..2.5 and the width capped at 148. 1920x1080 gives 120.9;
  // 4000x1000 clamps to 2.5 (170) and caps at 148; 100x400 clamps to 0.5 and gives 34.
  const float ratio = std::clamp(static_cast<float>(width) / static_cast<float>(height), 0.5f, 2.5f);
  return std::min(68.0f * ratio, 148.0f);
}

std::string verification_detail_text(const SignatureStatus& status, std::uint64_t package_count) {
  // A visitor that carries the package count and has one text per signature status type;
  // std::visit picks the text by the active alternative.
  struct Texts {
    std::uint64_t packages;
    std::string operator()(const OfficialVerified& s) const {
      return fmt::format("Ed25519 signed by {} (key {}) • Sandbox checked ({} packages).", s.signer, s.key_fingerprint,
                         packages);
    }
    std::string operator()(const CatalogVerified& s) const {
      return fmt::format("SHA-256 matched official TrustCatalog ({}, maker: {}) • Sandbox checked ({} packages).",
                         s.catalog_updated_utc, s.maker, packages);
    }
    std::string operator()(const CommunitySigned& s) const {
      return fmt::format("SANDBOX CHECKED (.pak/.utoc/.ucas, {} packages) · UNVERIFIED SOURCE (signed by unrecognized "
                         "key {}).",
                         packages, s.key_fingerprint);
    }
    std::string operator()(const Unsigned&) const {
      return fmt::format("SANDBOX CHECKED (.pak/.utoc/.ucas, {} packages) · UNVERIFIED SOURCE (no official signature "
                         "or catalog entry).",
                         packages);
    }
  };
  return std::visit(Texts{package_count}, status);
}

std::string disk_space_text(std::uint64_t needed, std::uint64_t free, std::string_view drive) {
  // Each branch subtracts the smaller size from the larger. With 1000 free and 300 needed, it
  // shows 700 after; with 300 free and 1000 needed, it asks the user to free 700.
  if (free >= needed)
    return fmt::format("DISK SPACE  •  Required: {}  •  Free on {}: {}  •  After: {}", format_byte_size(needed), drive,
                       format_byte_size(free), format_byte_size(free - needed));
  return fmt::format("NOT ENOUGH SPACE ON {} — Need {}, only {} free. Free at least {} to continue.", drive,
                     format_byte_size(needed), format_byte_size(free), format_byte_size(needed - free));
}

void draw_action_preview(const ActionPlan& plan, const std::optional<TextureHandle>& preview_texture, Screen& live_screen,
                         bool render_only, std::optional<ContactSheetView>& request) {
  claim_full_width();
  draw_preview_title_row(plan);
  add_space(4.0f);
  draw_maker_line(plan);
  add_space(4.0f);
  draw_label(version_line(plan), {FontFamily::Monospace, 12.0f, COLOR_TEXT_MUTED}, ImGui::GetContentRegionAvail().x);
  draw_version_change_box(plan);
  // Removals skip verification, consent and art. Unverified installs and updates get the consent
  // checkbox, preceded by the overwrite warning when the plan marks a signature downgrade.
  if (plan.operation != JournalOperation::Remove) {
    draw_verification_row(plan);
    if (!signature_status_is_verified(plan.signature_status)) {
      if (plan.signature_downgrade) draw_overwrite_verified_warning();
      draw_unverified_consent(plan, live_screen);
    }
    // A draft gets the draft notice instead of the art section, which also needs a verified
    // signature and an approver.
    if (plan.is_draft)
      draw_draft_art_notice();
    else if (signature_status_is_verified(plan.signature_status) && plan.art_approved_by)
      draw_contact_sheet_section(plan, preview_texture, render_only, request);
  }
  add_space(14.0f);
  draw_label("FILES TO WRITE / MODIFY", {FontFamily::ArchivoExtraBold, 11.0f, COLOR_TEXT_MUTED});
  add_space(6.0f);
  draw_file_list(plan);
  add_space(12.0f);
  draw_disk_space(plan);
  add_space(8.0f);
  draw_label(registry_note(plan.queued_packs), {FontFamily::Proportional, 12.5f, COLOR_TEXT_MUTED},
             ImGui::GetContentRegionAvail().x);
}

}  // namespace kdx
