/*
 * Builds the fixed application states that the render-states run draws. Each RenderFixture pairs a
 * file stem with an AppState made from either the Windows-style fresh start or the shared base
 * state, plus the rows, plans and screens set up here. The helpers take and return values, so
 * every fixture holds its own copy, and each call makes a new art buffer. build_render_fixtures
 * lists the twenty-one fixtures in file order. The base state and the two base rows sit outside
 * the unnamed namespace, so other files can build on them.
 */
#include "manager/render_fixtures.hpp"

#include <fmt/format.h>

#include "app/state/journal_texts.hpp"
#include "app/state/placeholder_art.hpp"
#include "core/trust/catalog_data.hpp"

namespace kdx {

namespace {

// Texts shared by the fixtures. Paths use backslashes because every fixture state is drawn in the
// Windows path style.
constexpr const char* kGameFolder = "G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally";
constexpr const char* kModsFolder =
    "G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally\\acr\\Content\\Paks\\~mods";
constexpr const char* kGameBuild = "26756580";
constexpr const char* kDrive = "G:\\";
constexpr const char* kMakerName = "Anselm Trevacour";
constexpr const char* kArtHandle = "TrevacourStage";
constexpr const char* kAuthorLink = "https://tips.example/trevacour";
constexpr const char* kCorveDLis = "Corve d’Lis";  // with a right single quotation mark
// The first twelve hexadecimal digits of the official signing key's fingerprint.
constexpr const char* kOfficialKeyShortFingerprint = "4531f2973f11";

// The state of a fresh start as the program shows it on Windows: the fixtures' paths are Windows
// paths, and every image is the same on every system.
AppState windows_initial_state() {
  AppState state = AppState::initial();
  state.path_style = PathStyle::Windows;
  return state;
}

// A new buffer each time, so no two fixtures share one.
SharedBytes placeholder_art() { return SharedBytes(make_placeholder_art_jpeg()); }

// The official verdict every signed fixture shows: a signer name and the twelve-digit short
// fingerprint rather than a full 64-digit one.
SignatureStatus maker_verdict() { return OfficialVerified{"Brightpine", kOfficialKeyShortFingerprint}; }

// These helpers take the state by value and return it, so a shared base such as `base` in
// build_render_fixtures is copied, never changed.
AppState with_rows(AppState state, std::vector<StageRow> rows) {
  state.stage_rows = std::move(rows);
  return state;
}

AppState with_screen(AppState state, Screen screen) {
  state.screen = std::move(screen);
  return state;
}

// An unsigned draft row with a pre-release label. It has the same rally_id as row A, so two rows
// of many_stages_grouped share a rally.
StageRow es6_row() {
  return StageRow{
      .stage_id = "es6faubrel",
      .rally_id = "corvenlis",
      .rally_name = kCorveDLis,
      .stage_name = "ES6 Faubrel - Le Vauzac",
      .maker_name = kMakerName,
      .build_number = "b11-20261128-1840",
      .short_build_id = "7b21e809d1",
      .maker_url = kAuthorLink,
      .display_label = "0.9-beta",
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = "Technical Orv valley climb from Faubrel bridge.",
      .surface_label = "TARMAC",
      .art_approved_by = std::nullopt,
      .art_approved_date = std::nullopt,
      .contact_sheet_jpeg = std::nullopt,
      .signature_status = Unsigned{},
      .length_km = 8.7f,
      .installed_bytes = 6'180'000'000,
      .is_legacy = false,
      .is_draft = true,
  };
}

// The only SNOW row, official maker name but no maker_url, so a row without a maker link is drawn.
StageRow snow_row() {
  return StageRow{
      .stage_id = "colduvermonde",
      .rally_id = "nivalcrest",
      .rally_name = "Nival Crest",
      .stage_name = "Col du Bramoset - Winter",
      .maker_name = "Brightpine",
      .build_number = "b3-20261201-0810",
      .short_build_id = "9c82a10f44",
      .maker_url = std::nullopt,
      .display_label = "0.8",
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = "Packed snow alpine hairpins and icy descents.",
      .surface_label = "SNOW",
      .art_approved_by = std::nullopt,
      .art_approved_date = std::nullopt,
      .contact_sheet_jpeg = std::nullopt,
      .signature_status = Unsigned{},
      .length_km = 7.4f,
      .installed_bytes = 4'150'000'000,
      .is_legacy = false,
      .is_draft = false,
  };
}

// A legacy row: is_legacy is set and display_label and length_km are empty, so missing version and
// length are drawn. Its installed_bytes equal the .ucas size in short_of_space_plan.
StageRow legacy_row() {
  return StageRow{
      .stage_id = "zz_tellune_s_vi5morvaze_p",
      .rally_id = "tellune",
      .rally_name = "Legacy Single-Stage Install",
      .stage_name = "zz_tellune_s_vi5morvaze_P (Legacy VI5)",
      .maker_name = kMakerName,
      .build_number = "legacy-single-stage",
      .short_build_id = "unmanaged",
      .maker_url = std::nullopt,
      .display_label = std::nullopt,
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = "Detected legacy zz_tellune_* files. Back them up or drop the updated VI5 .kdxstage pack to migrate.",
      .surface_label = "TARMAC",
      .art_approved_by = std::nullopt,
      .art_approved_date = std::nullopt,
      .contact_sheet_jpeg = std::nullopt,
      .signature_status = Unsigned{},
      .length_km = std::nullopt,
      .installed_bytes = 7'433'638'051,
      .is_legacy = true,
      .is_draft = false,
  };
}

// A test stage with a long name, for the layout at several window sizes.
StageRow long_title_row() {
  // At 0.8 km, this is the shortest row used in the long_title state.
  return StageRow{
      .stage_id = "kdxtest_tile_a",
      .rally_id = "kdxtest",
      .rally_name = "KDX TEST",
      .stage_name = "TEST KDX proof tile A - technique A: VT masks + external blend",
      .maker_name = "KDX TEST",
      .build_number = "b2",
      .short_build_id = "a2232f5c4d",
      .maker_url = std::nullopt,
      .display_label = "TEST",
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = std::nullopt,
      .surface_label = "GRAVEL",
      .art_approved_by = std::nullopt,
      .art_approved_date = std::nullopt,
      .contact_sheet_jpeg = std::nullopt,
      .signature_status = Unsigned{},
      .length_km = 0.8f,
      .installed_bytes = 327'000'000,
      .is_legacy = false,
      .is_draft = true,
  };
}

// Row A as a catalog-approved build of the art handle, with its contact sheet.
StageRow catalog_verified_row_a() {
  // Starts from row A and changes only the fields of a catalog-approved build. CatalogVerified
  // carries the stage name, the art handle and a UTC time on the same day as art_approved_date.
  StageRow row = build_fixture_stage_row_a();
  row.maker_name = kArtHandle;
  row.maker_url = std::nullopt;
  row.display_label = "20";
  row.build_number = "b20";
  row.short_build_id = "7da9ee774e";
  row.installed_bytes = 5'310'000'000;
  row.signature_status = CatalogVerified{"VI5 Morvaze - Carvelinhac", kArtHandle, "2026-12-04T00:00:00Z"};
  row.art_approved_date = "2026-12-04";
  row.contact_sheet_jpeg = placeholder_art();
  return row;
}

StageRow row_a_with_update() {
  StageRow row = build_fixture_stage_row_a();
  // Setting update_text, with a page link built from maker_host, is what makes this row offer an
  // update.
  row.update_text = "v1.1 (b19-20261202-1100)";
  row.update_page_url = fmt::format("https://{}/stages/#vi5morvaze", maker_host());
  return row;
}

StageRow unsigned_row_a() {
  StageRow row = build_fixture_stage_row_a();
  // Used next to row B in installed_with_foreign_registries, so an official row and an unsigned
  // row show together.
  row.signature_status = Unsigned{};
  return row;
}

StageRow large_row_b() {
  StageRow row = build_fixture_stage_row_b();
  // Row B with a larger installed size, used only in long_title.
  row.installed_bytes = 7'650'000'000;
  return row;
}

// An update to row B's build. bytes_needed 1,735,260,189 is the sum of the four file sizes: 347 +
// 563,415 + 1,734,548,427 + 148,000. The first three alone give row B's installed_bytes of
// 1,735,112,189.
ActionPlan update_plan() {
  return ActionPlan{
      .title = "UPDATE STAGE",
      .action_label = "UPDATE STAGE",
      .stage_name = "Shakedown Sarmelonde",
      .rally_name = "Plaine de Brunmar",
      .maker_name = kMakerName,
      .version_full = "v1.0  •  b25-20261203-0550",
      .short_build_id = "4d01f98a22",
      .version_short = "v1.0 (b25)",
      .files =
          {
              {"REPLACE", "~mods\\zz_kdx_vkr_brunmar917_P.pak", 347},
              {"REPLACE", "~mods\\zz_kdx_vkr_brunmar917_P.utoc", 563'415},
              {"REPLACE", "~mods\\zz_kdx_vkr_brunmar917_P.ucas", 1'734'548'427},
              {"REPLACE", "~mods\\zz_kdx_registry_P.{pak,utoc,ucas}", 148'000},
          },
      .game_drive = kDrive,
      .stage_id = "brunmar917",
      .maker_url = kAuthorLink,
      .installed_version_full = "v0.9  •  b21-20261202-1420",
      .installed_version_short = "v0.9 (b21)",
      .pack_path = std::nullopt,
      .surface_label = "GRAVEL",
      .art_approved_by = kArtHandle,
      .art_approved_date = "2026-12-03",
      .contact_sheet_jpeg = placeholder_art(),
      .signature_status = maker_verdict(),
      .length_km = 2.1f,
      .sandbox_package_count = 2'268,
      .bytes_needed = 1'735'260'189,
      .bytes_free = 84'200'000'000,
      .queued_packs = 0,
      .legacy_migration = false,
      .is_draft = false,
      .unverified_consent = false,
      .signature_downgrade = false,
      .operation = JournalOperation::Update,
      .version_relation = VersionRelation::Newer,
  };
}

// A new install of an unsigned draft pack by the maker, on a Corve d’Lis tarmac stage. An unsigned
// pack's button reads "INSTALL UNVERIFIED STAGE", as the preview builds it.
ActionPlan unsigned_draft_install_plan() {
  ActionPlan plan;
  plan.title = "INSTALL STAGE";
  plan.action_label = "INSTALL UNVERIFIED STAGE";
  plan.rally_name = kCorveDLis;
  plan.maker_name = kMakerName;
  plan.game_drive = kDrive;
  plan.maker_url = kAuthorLink;
  plan.surface_label = "TARMAC";
  plan.signature_status = Unsigned{};
  plan.is_draft = true;
  // Consent starts false, so the preview is drawn before the unverified install has been accepted.
  plan.unverified_consent = false;
  plan.operation = JournalOperation::Install;
  plan.version_relation = VersionRelation::NotInstalled;
  return plan;
}

// Needs more space than the drive has.
ActionPlan short_of_space_plan() {
  // bytes_needed 7,930,000,000 against bytes_free 4,120,000,000 leaves the drive 3,810,000,000
  // bytes short. short_of_space sets the state's free_space to the same 4,120,000,000.
  ActionPlan plan = unsigned_draft_install_plan();
  plan.stage_name = "VI5 Morvaze - Carvelinhac";
  plan.version_full = "1.0  •  b18-20261201-2015";
  plan.short_build_id = "a3f9c012e4";
  plan.version_short = "v1.0 (b18)";
  plan.files = {{"ADD", "~mods\\zz_kdx_corvenlis_vi5morvaze_P.ucas", 7'433'638'051}};
  plan.stage_id = "vi5morvaze";
  plan.length_km = 10.3f;
  plan.sandbox_package_count = 4'865;
  plan.bytes_needed = 7'930'000'000;
  plan.bytes_free = 4'120'000'000;
  return plan;
}

ActionPlan draft_plan() {
  // The same unsigned draft base, with the stage id and length of es6_row and plenty of free
  // space, so only the draft and unsigned marks stand out.
  ActionPlan plan = unsigned_draft_install_plan();
  plan.stage_name = "ES6 Faubrel - Le Vauzac";
  plan.version_full = "0.9-dev  •  b12-20261203-0915";
  plan.short_build_id = "8e10a44c91";
  plan.version_short = "v0.9-dev (b12)";
  plan.files = {
      {"ADD", "~mods\\zz_kdx_corvenlis_es6_P.pak", 347},
      {"ADD", "~mods\\zz_kdx_corvenlis_es6_P.utoc", 420'000},
      {"ADD", "~mods\\zz_kdx_corvenlis_es6_P.ucas", 2'180'000'000},
  };
  plan.stage_id = "es6faubrel";
  plan.length_km = 8.7f;
  plan.sandbox_package_count = 1'842;
  plan.bytes_needed = 2'184'620'347;
  plan.bytes_free = 84'200'000'000;
  return plan;
}

WorkingProgress install_progress() {
  // The status and the fraction agree: 3.21 of 7.43 GB is about 0.432, shown as 43% and as 0.43.
  return WorkingProgress{
      .title = "INSTALLING VI5 MORVAZE - CARVELINHAC",
      .steps = {"1. Verify SHA-256 integrity", "2. Write verified stage pack to ~mods",
                "3. Rebuild zz_kdx_registry_P for all stages"},
      .status = "3.21 / 7.43 GB  •  410 MB/s  •  43%",
      .step = 1,
      .fraction = 0.43f,
      .cancellable = true,
  };
}

Screen::JournalRecovery interrupted_install() {
  // The operation and state texts come from the journal's own text functions, so the fixture uses
  // the same wording as a real interrupted install.
  return {
      .stage_id = "vi5morvaze",
      .operation_text = std::string(journal_operation_text(JournalOperation::Install)),
      .state_text = std::string(journal_state_text(JournalState::StagingFiles)),
      .message = "A previous install of VI5 Morvaze was interrupted before registry swap. No corrupted registry was "
                 "written; roll back to remove leftover temporary files.",
  };
}

Screen::LegacyConflict legacy_files_found() {
  // The three legacy registry files, plus a pack that waits while the conflict stands.
  return {
      .legacy_files = {"zz_tellune_registry_P.pak", "zz_tellune_registry_P.utoc", "zz_tellune_registry_P.ucas"},
      .mods_dir = kModsFolder,
      .pending_pack = "brunmar_shakedown_b6.kdxstage",
      .pending_label = "Shakedown Sarmelonde (Plaine de Brunmar)",
  };
}

// Two competing registries in opposite states: the first is not parked, version 2 and included;
// the second is parked, not version 2 and left out.
std::vector<ForeignItem> foreign_registries() {
  return {
      ForeignItem{
          .stem = "pakchunk99-MorvoRegistry_2_P",
          .label = "Morvo Registry (pakchunk99-MorvoRegistry_2_P)",
          .reason = "competing menu registry mod (pakchunk99-MorvoRegistry_2_P)",
          .file_count = 3,
          .is_registry = true,
          .parked = false,
          .is_version_2 = true,
          .included = true,
      },
      ForeignItem{
          .stem = "zz_acrxs_registry_P",
          .label = "ACR XS Registry (zz_acrxs_registry_P)",
          .reason = "competing menu registry mod (zz_acrxs_registry_P)",
          .file_count = 3,
          .is_registry = true,
          .parked = true,
          .is_version_2 = false,
          .included = false,
      },
  };
}

// This state and the ones below start from the base state with row A and change one field, so each
// image shows a single condition on a plain list.
AppState game_running() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  state.game_running = true;
  return state;
}

AppState one_stage_selected() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  // The id is row A's stage_id, so row A is drawn selected.
  state.selected_stage_id = "vi5morvaze";
  return state;
}

AppState many_stages_grouped() {
  // Five rows over four rallies, mixing official, unsigned, draft, snow and legacy rows.
  return with_rows(build_fixture_base_state(),
                   {build_fixture_stage_row_a(), es6_row(), build_fixture_stage_row_b(), snow_row(), legacy_row()});
}

AppState short_of_space() {
  // The state's free space matches the plan's bytes_free, so the state and the preview give the
  // same figure.
  AppState state = with_screen(build_fixture_base_state(), Screen::ActionPreview{short_of_space_plan()});
  state.free_space = 4'120'000'000;
  return state;
}

AppState competing_registry_found() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  // The clashing file names, followed by the folder they were found in.
  state.competing_registry = CompetingRegistry{{"zz_acrxs_registry_P.utoc", "pakchunk99-WrcgTables_P.utoc"}, kModsFolder};
  return state;
}

AppState unverified_game_build() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  // game_build equals the mismatch's first value, and the second value is the build that the base
  // state sets.
  state.game_build = "28991004";
  state.game_build_mismatch = GameBuildMismatch{"28991004", kGameBuild};
  return state;
}

AppState offline() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  state.offline = true;
  return state;
}

AppState about_box() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_a()});
  state.about_open = true;
  return state;
}

// What the program shows when its own embedded data fails the integrity check: start-up stops there.
AppState self_check_failed() {
  // Starts from the fresh start rather than the base, so the base's game folder, build, drive and
  // space are not added.
  return with_screen(windows_initial_state(),
                     Screen::IntegrityCheckFailed{"embedded asset icon.png does not match its build digest"});
}

AppState installed_with_foreign_registries() {
  AppState state = with_rows(build_fixture_base_state(), {build_fixture_stage_row_b(), unsigned_row_a()});
  // A headline and a detail line that names the rally, the stage, the version and the merged
  // tables.
  state.result_banner = ResultBanner{
      "INSTALLED & REGISTERED — Safe to launch Assetto Corsa Rally!",
      "Plaine de Brunmar: Shakedown Sarmelonde (v1.0 · b25-20261203-0550) • 9 DataTables merged into "
      "zz_kdx_registry_3_P.",
  };
  state.foreign_items = foreign_registries();
  return state;
}

AppState long_title() {
  AppState state = with_rows(build_fixture_base_state(), {long_title_row(), catalog_verified_row_a(), large_row_b()});
  // Free space far above the base's 84,200,000,000 bytes.
  state.free_space = 768'790'000'000;
  return state;
}

}  // namespace

AppState build_fixture_base_state() {
  // The Stages screen with the game folder, build, mods folder, drive and 84,200,000,000 free
  // bytes, but no rows; 04_empty_no_stages uses it as it is.
  AppState state = windows_initial_state();
  state.screen = Screen::Stages{};
  state.game_root = kGameFolder;
  state.game_build = kGameBuild;
  state.mods_dir = kModsFolder;
  state.game_drive = kDrive;
  state.free_space = 84'200'000'000;
  return state;
}

// The official tarmac row that most fixtures use, without contact sheet art.
StageRow build_fixture_stage_row_a() {
  return StageRow{
      .stage_id = "vi5morvaze",
      .rally_id = "corvenlis",
      .rally_name = kCorveDLis,
      .stage_name = "VI5 Morvaze - Carvelinhac",
      .maker_name = kMakerName,
      .build_number = "b18-20261201-2015",
      .short_build_id = "a3f9c012e4",
      .maker_url = kAuthorLink,
      .display_label = "1.0",
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = "10.3 km narrow tarmac stage across the limestone plateaus and canyons of northern Tellune.",
      .surface_label = "TARMAC",
      .art_approved_by = kArtHandle,
      .art_approved_date = "2026-12-03",
      .contact_sheet_jpeg = std::nullopt,
      .signature_status = maker_verdict(),
      .length_km = 10.3f,
      .installed_bytes = 7'435'584'000,
      .is_legacy = false,
      .is_draft = false,
  };
}

// Unlike row A, row B has the placeholder contact sheet. Its build number and short build id equal
// update_plan's new build.
StageRow build_fixture_stage_row_b() {
  return StageRow{
      .stage_id = "shakedown",
      .rally_id = "brunmar",
      .rally_name = "Plaine de Brunmar",
      .stage_name = "Shakedown Sarmelonde",
      .maker_name = kMakerName,
      .build_number = "b25-20261203-0550",
      .short_build_id = "4d01f98a22",
      .maker_url = kAuthorLink,
      .display_label = "1.0",
      .update_text = std::nullopt,
      .update_page_url = std::nullopt,
      .summary = "Fast limestone gravel shakedown with sweeping crests.",
      .surface_label = "GRAVEL",
      .art_approved_by = kArtHandle,
      .art_approved_date = "2026-12-03",
      .contact_sheet_jpeg = placeholder_art(),
      .signature_status = maker_verdict(),
      .length_km = 2.1f,
      .installed_bytes = 1'735'112'189,
      .is_legacy = false,
      .is_draft = false,
  };
}

std::vector<RenderFixture> build_render_fixtures() {
  AppState base = build_fixture_base_state();
  std::vector<RenderFixture> fixtures;
  // Room for the twenty-one fixtures pushed below; the number at the start of each stem gives the
  // file order.
  fixtures.reserve(21);
  // The first two fixtures start from the fresh start rather than the base, because their screens
  // come before any game is set.
  fixtures.push_back({"01_first_start", with_screen(windows_initial_state(), Screen::FirstStart{
      "Checking G:\\SteamLibrary\\steamapps\\appmanifest_3917090.acf"})});
  fixtures.push_back({"02_game_not_found", with_screen(windows_initial_state(), Screen::GameNotFound{
      "C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf"})});
  fixtures.push_back({"03_game_running", game_running()});
  // The base state alone, with no rows.
  fixtures.push_back({"04_empty_no_stages", base});
  fixtures.push_back({"05_one_stage", one_stage_selected()});
  fixtures.push_back({"06_many_stages_grouped", many_stages_grouped()});
  fixtures.push_back({"07_action_preview", with_screen(base, Screen::ActionPreview{update_plan()})});
  fixtures.push_back({"08_working_progress", with_screen(base, Screen::Working{install_progress()})});
  fixtures.push_back({"09_journal_recovery", with_screen(base, interrupted_install())});
  fixtures.push_back({"10_update_available", with_rows(base, {row_a_with_update(), build_fixture_stage_row_b()})});
  fixtures.push_back({"11_error_no_disk_space", short_of_space()});
  fixtures.push_back({"12_error_broken_pack", with_screen(base, Screen::BrokenPack{
      "vi5_morvaze_b18.kdxstage", "Ed25519 cryptographic signature verification failed against manifest.json", true})});
  fixtures.push_back({"13_error_mod_conflict", competing_registry_found()});
  fixtures.push_back({"14_error_unsupported_game_version", unverified_game_build()});
  fixtures.push_back({"15_offline_mode", offline()});
  fixtures.push_back({"16_about_box", about_box()});
  fixtures.push_back({"17_self_check_failed", self_check_failed()});
  fixtures.push_back({"18_legacy_mod_detected", with_screen(base, legacy_files_found())});
  fixtures.push_back({"19_v3_security_and_foreign", installed_with_foreign_registries()});
  fixtures.push_back({"20_draft_preview", with_screen(base, Screen::ActionPreview{draft_plan()})});
  fixtures.push_back({"21_layout_long_title", long_title()});
  return fixtures;
}

}  // namespace kdx
