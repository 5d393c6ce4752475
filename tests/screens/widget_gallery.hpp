/*
 * Draws one full-display window filled with a fixed sample of the interface's primitives, so tests
 * and the rasterising benchmark render identical content. It must be called inside an ImGui frame,
 * and it opens and closes its own window. Content runs top to bottom: a heading, three banners in
 * different tones, a row of badges, a row of buttons, labels in each font family, and shapes
 * painted straight onto the window's draw list. Only the gallery's Begin sees the panel background
 * colour, because it is pushed just before Begin and popped just after.
 */
#pragma once
// A window full of the interface's primitives, drawn by the tests and the rasterising benchmark.

#include <imgui.h>

#include "screens/ui/badge.hpp"
#include "screens/ui/banner.hpp"
#include "screens/ui/button.hpp"
#include "screens/ui/heading.hpp"
#include "screens/ui/painting.hpp"
#include "screens/ui/text.hpp"

namespace kdx::test {

// One full-display window of headings, banners, badges, buttons, labels and painted shapes.
inline void draw_widget_gallery() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, COLOR_PANEL_FILL.u32());
  ImGui::Begin("kdx_gallery", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Begin has already taken this window's background, so popping here keeps the panel fill from
  // spreading to later windows.
  ImGui::PopStyleColor();
  draw_section_heading("INSTALL STAGE");
  add_space(10.0f);
  draw_banner(BadgeTone::Warn, "GAME UPDATED — MANAGER UPDATE NEEDED",
              "Assetto Corsa Rally changed since the last verified build. Menu registry layout may have changed; "
              "check for a manager update before installing.",
              BannerAction{"RECHECK NOW", true});
  add_space(6.0f);
  draw_banner(BadgeTone::Error, "COMPETING MENU REGISTRY IN ~MODS",
              "pakchunk99-MorvoRegistry_2_P.pak overrides the same nine menu tables.",
              BannerAction{"OPEN ~MODS", false}, std::string_view("RECHECK"));
  add_space(6.0f);
  draw_banner(BadgeTone::Ok, "INSTALLED & REGISTERED — Safe to launch Assetto Corsa Rally!",
              "Plaine de Brunmar: Shakedown Sarmelonde (v1.0 · b25-20261203-0550) • 9 DataTables merged.");
  add_space(10.0f);
  // SameLine between calls keeps the two verification badges and the four pills on one row.
  draw_verification_badge(OfficialVerified{"Brightpine", "ab"});
  ImGui::SameLine();
  draw_verification_badge(Unsigned{});
  ImGui::SameLine();
  // The surface lookups get a lower-case name, an upper-case name and no surface, so the row
  // covers each of those inputs.
  draw_badge_pill("SNOW", surface_badge_colors("snow"));
  ImGui::SameLine();
  draw_badge_pill("GRAVEL", surface_badge_colors("GRAVEL"));
  ImGui::SameLine();
  draw_badge_pill("12.4 KM", surface_badge_colors(std::nullopt));
  ImGui::SameLine();
  draw_badge_pill("DRAFT · DEV TEST", badge_tone_colors(BadgeTone::Accent));
  add_space(8.0f);
  // Each button style gets its own minimum height, so the row mixes heights from 26 to 40 pixels.
  draw_styled_button("INSTALL STAGE", with_min_height(BUTTON_PRIMARY, 40.0f));
  ImGui::SameLine();
  draw_styled_button("CANCEL", with_min_height(BUTTON_SECONDARY, 40.0f));
  ImGui::SameLine();
  draw_styled_button("+ ADD STAGE", with_min_height(BUTTON_PRIMARY_DISABLED, 30.0f));
  ImGui::SameLine();
  draw_styled_button("REMOVE", with_min_height(BUTTON_SMALL, 26.0f));
  ImGui::SameLine();
  draw_styled_button("REBUILD REGISTRY", with_min_height(BUTTON_SMALL_DISABLED, 28.0f));
  add_space(8.0f);
  // The labels cover the proportional and monospace families and three display families, with
  // non-ASCII characters in several.
  draw_label("Corve d’Lis  •  Plaine de Brunmar  ·  3.21 / 7.43 GB  •  410 MB/s  •  43%",
             {FontFamily::Proportional, 13.5f, COLOR_TEXT});
  draw_label("~mods\\zz_kdx_vkr_brunmar917_P.utoc  1920 × 1080", {FontFamily::Monospace, 11.0f, COLOR_TEXT_MUTED});
  draw_label("INSTALLED: v0.9 (b21) -> NEW: v1.0 (b25)", {FontFamily::AzeretBold, 12.0f, badge_tone_colors(BadgeTone::Ok).text});
  draw_label("NO CUSTOM STAGES INSTALLED", {FontFamily::ArchivoBlack, 20.0f, COLOR_TEXT_STRONG});
  draw_label("KDX STAGE MANAGER", {FontFamily::ArchivoExtraBold, 16.5f, COLOR_ACCENT});
  add_space(8.0f);
  // Raw draw-list calls do not move the layout cursor, so each shape is placed by an offset from
  // the cursor's screen position.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  paint_dashed_rect(*painter, ImRect(at, at + ImVec2(340.0f, 120.0f)), {1.5f, COLOR_BORDER_STRONG}, 8.0f, 6.0f);
  painter->AddRectFilled(at + ImVec2(360.0f, 0.0f), at + ImVec2(390.0f, 30.0f), COLOR_ACCENT.u32(), 15.0f);
  paint_check_mark(*painter, at + ImVec2(375.0f, 15.0f), 11.0f, COLOR_ON_ACCENT);
  paint_check_mark(*painter, at + ImVec2(420.0f, 15.0f), 10.0f, badge_tone_colors(BadgeTone::Ok).text);
  // A segment count of 0 leaves the circle's segment count to ImGui.
  painter->AddCircle(at + ImVec2(470.0f, 15.0f), 10.0f, COLOR_BORDER_STRONG.u32(), 0, 1.0f);
  // A progress bar: a deep track 340 wide, then an accent fill 153 wide drawn over it, which is
  // 45% of the track.
  painter->AddRectFilled(at + ImVec2(360.0f, 50.0f), at + ImVec2(700.0f, 56.0f), COLOR_BG_DEEP.u32(), 3.0f);
  painter->AddRectFilled(at + ImVec2(360.0f, 50.0f), at + ImVec2(513.0f, 56.0f), COLOR_ACCENT.u32(), 3.0f);
  // Reserves the 340 × 120 block the shapes occupy, so the window's content extent includes them.
  ImGui::Dummy(ImVec2(340.0f, 120.0f));
  ImGui::End();
}

}  // namespace kdx::test
