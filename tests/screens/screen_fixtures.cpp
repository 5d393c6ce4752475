/*
 * Builds the shared fixtures that the screen tests draw from: a found-game state, five stage rows,
 * four foreign packs and three action-preview plans. Each function returns a fresh value, so tests
 * may change what they get without affecting other tests. The rows and plans are set up to reach
 * several branches of the screens. These include every signature status, drafts, legacy and
 * selected rows, labels that need trimming, and disk space that is just enough or short. Some
 * names carry printf conversions and ImGui's "##" label separator, so the drawn user text contains
 * those sequences.
 */
#include "screens/screen_fixtures.hpp"

#include "app/state/placeholder_art.hpp"

namespace kdx::test {

namespace {

// Wraps the placeholder JPEG in SharedBytes. Rows and plans that show a contact sheet take it from
// here rather than using real art.
SharedBytes placeholder_sheet() { return SharedBytes(make_placeholder_art_jpeg()); }

}  // namespace

// The mods folder is derived from the game root and not typed separately, so the two paths cannot
// disagree.
AppState game_found_state() {
  AppState s = AppState::initial();
  s.game_root = std::filesystem::path("G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally");
  s.mods_dir = *s.game_root / "acr" / "Content" / "Paks" / "~mods";
  s.game_build = "18734022";
  s.game_drive = "G:\\";
  s.free_space = 412'000'000'000;
  return s;
}

// The rows are not sorted by rally, which leaves both rallies with two stages split apart. The "
// 1.0 " label trims to "v1.0 · b18-20261120-0930" in the version text. The legacy row has no
// maker, build id or signature status. The last row is 50'000 bytes, small enough to test the
// KB-scale display.
std::vector<StageRow> sample_stage_rows() {
  return {
      {.stage_id = "vi5morvaze", .rally_name = "Rally Norte", .stage_name = "Col de Vargas",
       .maker_name = "Tellune Works", .build_number = "b18-20261120-0930", .short_build_id = "3f9a0c1d2e",
       .maker_url = "https://tellune.example/rally", .display_label = " 1.0 ",
       .update_text = "v1.1 (b19-20261202-1100)", .surface_label = "GRAVEL", .art_approved_by = "Brightpine",
       .art_approved_date = "2026-11-20", .contact_sheet_jpeg = placeholder_sheet(),
       .signature_status = OfficialVerified{"Brightpine", "ab12"}, .length_km = 7.0f, .installed_bytes = 184'000'000},
      {.stage_id = "ostra", .rally_name = "rally sur", .stage_name = "Ostra %s%n ##x",
       .maker_name = "Someone", .build_number = "b3-20260101-1200", .short_build_id = "77aa00bb11",
       .update_text = "b4", .summary = "Fast gravel through pine forest; jumps after the bridge.",
       .surface_label = "SNOW", .signature_status = Unsigned{}, .length_km = 12.34f, .installed_bytes = 96'500'000},
      {.stage_id = "draft1", .rally_name = "Rally Norte", .stage_name = "Draft Climb", .maker_name = "Tellune Works",
       .build_number = "b1-20261101-0800", .short_build_id = "0011223344", .surface_label = "TARMAC",
       .art_approved_by = "Brightpine", .signature_status = OfficialVerified{"Brightpine", "ab12"}, .is_draft = true},
      {.stage_id = "legacy", .rally_name = "Zeta Legacy", .stage_name = "Legacy single-stage pack",
       .build_number = "legacy", .summary = "Files of an older single-stage pack.", .installed_bytes = 2'000'000,
       .is_legacy = true},
      {.stage_id = "bajo", .rally_name = "rally sur", .stage_name = "Bajo", .maker_name = "Someone",
       .build_number = "b2-20260101-1200", .short_build_id = "5566778899",
       .signature_status = CommunitySigned{"Someone", "cd34"}, .installed_bytes = 50'000},
  };
}

// The stem and flag combinations cover a parked registry, an included version-2 registry, a plain
// registry whose label holds a "%d", and a non-registry stage pack.
std::vector<ForeignItem> sample_foreign_items() {
  return {
      {.stem = "zz_parked_registry_P", .label = "Parked Registry", .file_count = 3, .is_registry = true, .parked = true,
       .is_version_2 = true},
      {.stem = "pakchunk99-MorvoRegistry_3_P", .label = "Morvo Registry", .file_count = 3, .is_registry = true,
       .is_version_2 = true, .included = true},
      {.stem = "zz_acrxs_registry_P", .label = "ACRXS Registry %d", .file_count = 2, .is_registry = true},
      {.stem = "zz_someone_stage_P", .label = "Someone's Stage", .file_count = 3},
  };
}

// The package is an older build ("b17") over the installed "b18", with a community key, so the
// plan has signature_downgrade set. Free bytes equal needed bytes, which the disk-space text
// treats as enough.
ActionPlan unverified_update_plan() {
  return {.title = "UPDATE STAGE", .action_label = "UPDATE STAGE", .stage_name = "Col de Vargas",
          .rally_name = "Rally Norte", .maker_name = "Someone", .version_full = "b17-20261001-0900",
          .short_build_id = "9988776655", .version_short = "b17",
          .files = {{"REPLACE", "~mods\\zz_kdx_s_vi5morvaze_P.pak", 120'000'000},
                    {"REBUILD", "~mods\\zz_kdx_registry_P.pak", 0}},
          .game_drive = "/", .stage_id = "vi5morvaze", .maker_url = "https://",
          .installed_version_full = "b18-20261120-0930", .installed_version_short = "b18",
          .pack_path = "/tmp/Vargas.kdxstage", .surface_label = "GRAVEL", .signature_status = CommunitySigned{"Someone", "cd34"},
          .length_km = 7.0f, .sandbox_package_count = 3, .bytes_needed = 120'000'000, .bytes_free = 120'000'000,
          .signature_downgrade = true, .operation = JournalOperation::Update,
          .version_relation = VersionRelation::Older};
}

// bytes_needed (184 MB) exceeds bytes_free (100 MB), so this plan takes the not-enough-space
// branch. It also deletes a foreign registry pack and has three packs queued behind it.
ActionPlan verified_install_plan() {
  return {.title = "INSTALL STAGE", .action_label = "INSTALL STAGE", .stage_name = "Col de Vargas",
          .rally_name = "Rally Norte", .maker_name = "Tellune Works", .version_full = "b18-20261120-0930",
          .short_build_id = "3f9a0c1d2e", .version_short = "b18",
          .files = {{"ADD", "~mods\\zz_kdx_s_vi5morvaze_P.pak", 184'000'000},
                    {"DELETE", "~mods\\zz_tellune_registry_P.pak", 1'000},
                    {"REBUILD", "~mods\\zz_kdx_registry_P.pak", 0}},
          .game_drive = "/", .stage_id = "vi5morvaze", .maker_url = "https://tellune.example/rally",
          .surface_label = "GRAVEL", .art_approved_by = "Brightpine", .art_approved_date = "2026-11-20",
          .contact_sheet_jpeg = placeholder_sheet(), .signature_status = OfficialVerified{"Brightpine", "ab12"},
          .sandbox_package_count = 4, .bytes_needed = 184'000'000, .bytes_free = 100'000'000, .queued_packs = 3};
}

// A removal needs no space, so bytes_needed is 0. version_short here holds the full build string,
// unlike the other plans.
ActionPlan removal_plan() {
  return {.title = "REMOVE STAGE", .action_label = "REMOVE STAGE", .stage_name = "Bajo", .rally_name = "rally sur",
          .maker_name = "Someone", .version_full = "b2-20260101-1200", .short_build_id = "5566778899",
          .version_short = "b2-20260101-1200",
          .files = {{"DELETE", "~mods\\zz_kdx_s_bajo_P.pak", 50'000}, {"REBUILD", "~mods\\zz_kdx_registry_P.pak", 0}},
          .game_drive = "/", .stage_id = "bajo", .installed_version_full = "b2-20260101-1200",
          .signature_status = CommunitySigned{"Someone", "cd34"}, .bytes_needed = 0, .bytes_free = 1'000'000'000,
          .unverified_consent = true, .operation = JournalOperation::Remove,
          .version_relation = VersionRelation::Removal};
}

}  // namespace kdx::test
