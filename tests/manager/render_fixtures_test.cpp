/*
 * Checks the list of application states that the render run draws: their names and order, the
 * shared base state that the list fixtures change, the stage rows, action plans and screen texts
 * they carry, and that each image buffer belongs to one fixture only. fixture finds a state by
 * name, plan_of unwraps an action preview's plan, and code_points counts UTF-8 characters. Most
 * tests build their own list with build_render_fixtures, and the last test shows that two builds
 * give equal states.
 */
#include "manager/render_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/image_decode.hpp"
#include "app/settings/page_links.hpp"
#include "base/hex.hpp"
#include "core/pack/maker_url.hpp"
#include "core/trust/catalog_data.hpp"
#include "core/trust/signature.hpp"

namespace kdx {
namespace {

// The search is linear and compares names. A missing name throws with that name, so a mistyped
// name fails the test with the name in the message. The result refers into all, which must outlive
// it.
const RenderFixture& fixture(const std::vector<RenderFixture>& all, std::string_view name) {
  auto it = std::find_if(all.begin(), all.end(), [&](const RenderFixture& f) { return f.name == name; });
  if (it == all.end()) throw std::runtime_error(std::string(name));
  return *it;
}

// std::get throws std::bad_variant_access when the fixture's screen is not an action preview.
const ActionPlan& plan_of(const RenderFixture& f) {
  return std::get<Screen::ActionPreview>(f.state.screen).plan;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which in valid UTF-8 is one
// per code point. For "Corve d’Lis": 7 + 3 + 3 = 13 bytes, since the apostrophe takes three bytes,
// but 7 + 1 + 3 = 11 code points.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(RenderFixtures, AreTheTwentyOneStatesInOrderWithFileSafeNames) {
  const std::vector<std::string_view> expected = {
      "01_first_start",          "02_game_not_found",      "03_game_running",
      "04_empty_no_stages",      "05_one_stage",           "06_many_stages_grouped",
      "07_action_preview",       "08_working_progress",    "09_journal_recovery",
      "10_update_available",     "11_error_no_disk_space", "12_error_broken_pack",
      "13_error_mod_conflict",   "14_error_unsupported_game_version",
      "15_offline_mode",         "16_about_box",           "17_self_check_failed",
      "18_legacy_mod_detected",  "19_v3_security_and_foreign",
      "20_draft_preview",        "21_layout_long_title",
  };
  auto fixtures = build_render_fixtures();
  // The size check comes first so that the indexed loop below stays in range.
  ASSERT_EQ(fixtures.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fixtures[i].name, expected[i]);
    // Only lowercase letters, digits and underscores are accepted, because each name becomes part
    // of an image file name.
    EXPECT_TRUE(std::all_of(fixtures[i].name.begin(), fixtures[i].name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    })) << fixtures[i].name;
  }
}

TEST(RenderFixtures, StatesBeforeAGameIsKnownStartFromTheInitialState) {
  auto fixtures = build_render_fixtures();
  // These three screens come before a game is found, so no game fields or stage rows are set and
  // no free space is known.
  for (auto name : {"01_first_start", "02_game_not_found", "17_self_check_failed"}) {
    const AppState& s = fixture(fixtures, name).state;
    EXPECT_FALSE(s.game_root) << name;
    EXPECT_FALSE(s.game_build) << name;
    EXPECT_FALSE(s.mods_dir) << name;
    EXPECT_TRUE(s.stage_rows.empty()) << name;
    EXPECT_EQ(s.free_space, 0u) << name;
    // The drive text is set even though no game root is known.
    EXPECT_EQ(s.game_drive, "G:\\") << name;
  }
  // The images show the program as on Windows, on every system.
  for (const RenderFixture& f : fixtures) EXPECT_EQ(f.state.path_style, PathStyle::Windows) << f.name;
  // Each screen alternative carries its own text, read here through std::get on the expected
  // alternative.
  EXPECT_EQ(std::get<Screen::FirstStart>(fixture(fixtures, "01_first_start").state.screen).status,
            "Checking G:\\SteamLibrary\\steamapps\\appmanifest_3917090.acf");
  EXPECT_EQ(std::get<Screen::GameNotFound>(fixture(fixtures, "02_game_not_found").state.screen).searched,
            "C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf");
  // The failure text has the form the integrity check itself gives.
  EXPECT_EQ(std::get<Screen::IntegrityCheckFailed>(fixture(fixtures, "17_self_check_failed").state.screen).message,
            "embedded asset icon.png does not match its build digest");
}

// The base state is the initial state with the stages screen and the game's root, build, mods
// folder, free space and Windows paths set. The empty-list fixture is exactly this state.
TEST(RenderFixtures, TheBaseStateKnowsTheGameAndShowsAnEmptyStageList) {
  AppState base = build_fixture_base_state();
  AppState expected = AppState::initial();
  expected.screen = Screen::Stages{};
  expected.game_root = "G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally";
  expected.game_build = "26756580";
  expected.mods_dir = "G:\\SteamLibrary\\steamapps\\common\\Assetto Corsa Rally\\acr\\Content\\Paks\\~mods";
  // 84.2 GB written out in bytes.
  expected.free_space = 84'200'000'000;
  expected.path_style = PathStyle::Windows;
  EXPECT_EQ(base, expected);
  EXPECT_EQ(fixture(build_render_fixtures(), "04_empty_no_stages").state, base);
}

// Each fixture is the base state with only the fields its line names changed.
TEST(RenderFixtures, ListFixturesChangeOnlyTheirOwnFields) {
  auto fixtures = build_render_fixtures();
  const StageRow a = build_fixture_stage_row_a();
  const StageRow b = build_fixture_stage_row_b();
  // Each call builds a fresh base state, so no expected state shares changes with another.
  auto base_with = [&](std::vector<StageRow> rows) {
    AppState s = build_fixture_base_state();
    s.stage_rows = std::move(rows);
    return s;
  };

  // The running fixture is row A plus the running flag.
  AppState running = base_with({a});
  running.game_running = true;
  EXPECT_EQ(fixture(fixtures, "03_game_running").state, running);

  AppState selected = base_with({a});
  selected.selected_stage_id = "vi5morvaze";
  EXPECT_EQ(fixture(fixtures, "05_one_stage").state, selected);

  AppState conflict = base_with({a});
  // The conflict names two competing registry files and the base state's mods folder.
  conflict.competing_registry = CompetingRegistry{
      {"zz_acrxs_registry_P.utoc", "pakchunk99-WrcgTables_P.utoc"}, *build_fixture_base_state().mods_dir};
  EXPECT_EQ(fixture(fixtures, "13_error_mod_conflict").state, conflict);

  AppState mismatch = base_with({a});
  // The build changes and the mismatch records two builds: first this fixture's, then the base
  // state's.
  mismatch.game_build = "28991004";
  mismatch.game_build_mismatch = GameBuildMismatch{"28991004", "26756580"};
  EXPECT_EQ(fixture(fixtures, "14_error_unsupported_game_version").state, mismatch);

  AppState offline = base_with({a});
  offline.offline = true;
  EXPECT_EQ(fixture(fixtures, "15_offline_mode").state, offline);

  AppState about = base_with({a});
  about.about_open = true;
  EXPECT_EQ(fixture(fixtures, "16_about_box").state, about);

  AppState update = base_with({a, b});
  // Only the first row, A, gets an update text and a page link; row B stays as built.
  update.stage_rows[0].update_text = "v1.1 (b19-20261202-1100)";
  update.stage_rows[0].update_page_url = "https://brightpine.example/stages/#vi5morvaze";
  EXPECT_EQ(fixture(fixtures, "10_update_available").state, update);
  // The page link is one the stage card may open.
  EXPECT_EQ(validated_page_url(update.stage_rows[0].update_page_url), update.stage_rows[0].update_page_url);
}

// Rows A and B both carry an official verdict from the first trusted key, a maker link and the
// same art approval.
TEST(RenderFixtures, TheMakersRowsCarryTheOfficialVerdictAndAValidLink) {
  const StageRow a = build_fixture_stage_row_a();
  const StageRow b = build_fixture_stage_row_b();
  for (const StageRow* row : {&a, &b}) {
    const auto& verdict = std::get<OfficialVerified>(row->signature_status);
    EXPECT_EQ(verdict.signer, "Brightpine");
    // The first trusted key must decode from hex to exactly 32 bytes. The verdict's fingerprint is
    // the first 12 characters of that key's full fingerprint.
    auto key = from_hex(trusted_public_keys().front());
    ASSERT_TRUE(key && key->size() == 32);
    EXPECT_EQ(verdict.key_fingerprint, key_fingerprint(std::span<const std::uint8_t, 32>(key->data(), 32)).substr(0, 12));
    ASSERT_TRUE(row->maker_url);
    // The link is exactly 30 characters long and passes validate_maker_url.
    EXPECT_EQ(row->maker_url->size(), 30u);
    EXPECT_TRUE(validate_maker_url(*row->maker_url)) << *row->maker_url;
    EXPECT_EQ(row->art_approved_by, "TrevacourStage");
    EXPECT_EQ(row->art_approved_date, "2026-12-03");
  }
  EXPECT_EQ(a.stage_id, "vi5morvaze");
  EXPECT_EQ(a.rally_name, "Corve d’Lis");
  // The rally name is 13 bytes but 11 code points; the comparison is between these two counts.
  EXPECT_EQ(a.rally_name.size(), 13u);
  EXPECT_EQ(code_points(a.rally_name), 11u);
  EXPECT_EQ(a.installed_bytes, 7'435'584'000u);
  EXPECT_EQ(a.length_km, 10.3f);
  // Row A has no contact sheet. Row B's decodes as an image of 320 x 180.
  EXPECT_FALSE(a.contact_sheet_jpeg);
  EXPECT_EQ(b.stage_id, "shakedown");
  EXPECT_EQ(b.installed_bytes, 1'735'112'189u);
  ASSERT_TRUE(b.contact_sheet_jpeg);
  auto art = decode_image_rgba(b.contact_sheet_jpeg->span());
  ASSERT_TRUE(art) << art.error();
  EXPECT_EQ(art->width, 320u);
  EXPECT_EQ(art->height, 180u);
}

TEST(RenderFixtures, TheGroupedListHasFourRalliesAndALegacyRow) {
  auto fixtures = build_render_fixtures();
  const AppState& s = fixture(fixtures, "06_many_stages_grouped").state;
  std::vector<std::string> ids;
  std::map<std::string, std::uint64_t> group_bytes;
  for (const auto& row : s.stage_rows) {
    ids.push_back(row.stage_id);
    // Installed bytes are summed by rally name. Corve d’Lis holds vi5morvaze and es6faubrel:
    // 13,615,584,000 − 7,435,584,000 leaves 6,180,000,000 for es6faubrel. The map comparison also
    // fails if a fifth name appears.
    group_bytes[row.rally_name] += row.installed_bytes;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"vi5morvaze", "es6faubrel", "shakedown", "colduvermonde",
                                           "zz_tellune_s_vi5morvaze_p"}));
  EXPECT_EQ(group_bytes, (std::map<std::string, std::uint64_t>{{"Corve d’Lis", 13'615'584'000},
                                                               {"Plaine de Brunmar", 1'735'112'189},
                                                               {"Nival Crest", 4'150'000'000},
                                                               {"Legacy Single-Stage Install", 7'433'638'051}}));
  // The legacy row is last, at index 4, with no length or label and fixed build texts.
  const StageRow& legacy = s.stage_rows[4];
  EXPECT_TRUE(legacy.is_legacy);
  EXPECT_FALSE(legacy.length_km);
  EXPECT_FALSE(legacy.display_label);
  EXPECT_EQ(legacy.build_number, "legacy-single-stage");
  EXPECT_EQ(legacy.short_build_id, "unmanaged");
  // Row 1 is an unsigned draft, and row 3 has no maker link.
  EXPECT_TRUE(s.stage_rows[1].is_draft);
  EXPECT_TRUE(std::holds_alternative<Unsigned>(s.stage_rows[1].signature_status));
  EXPECT_FALSE(s.stage_rows[3].maker_url);
  // Exactly one row of the five is legacy.
  EXPECT_EQ(std::count_if(s.stage_rows.begin(), s.stage_rows.end(), [](const StageRow& r) { return r.is_legacy; }), 1);
}

TEST(RenderFixtures, PreviewPlansShowAnUpdateAndTwoUnsignedDraftInstalls) {
  auto fixtures = build_render_fixtures();
  const ActionPlan& update = plan_of(fixture(fixtures, "07_action_preview"));
  const ActionPlan& short_of_space = plan_of(fixture(fixtures, "11_error_no_disk_space"));
  const ActionPlan& draft = plan_of(fixture(fixtures, "20_draft_preview"));

  EXPECT_EQ(update.operation, JournalOperation::Update);
  EXPECT_EQ(update.version_relation, VersionRelation::Newer);
  // The version texts are compared byte for byte, including the two spaces around the bullet.
  EXPECT_EQ(update.installed_version_full, "v0.9  •  b21-20261202-1420");
  EXPECT_EQ(update.version_full, "v1.0  •  b25-20261203-0550");
  EXPECT_EQ(update.action_label, "UPDATE STAGE");
  EXPECT_TRUE(std::holds_alternative<OfficialVerified>(update.signature_status));
  EXPECT_TRUE(update.contact_sheet_jpeg);
  ASSERT_EQ(update.files.size(), 4u);
  // A PlanFile holds the action word, the path under the mods folder and the size in bytes.
  EXPECT_EQ(update.files[2], (PlanFile{"REPLACE", "~mods\\zz_kdx_vkr_brunmar917_P.ucas", 1'734'548'427}));
  EXPECT_EQ(update.sandbox_package_count, 2'268u);

  // More bytes are needed than are free, and the free count equals the state's free space, so the
  // screen and the plan show the same figure.
  EXPECT_GT(short_of_space.bytes_needed, short_of_space.bytes_free);
  EXPECT_EQ(fixture(fixtures, "11_error_no_disk_space").state.free_space, short_of_space.bytes_free);
  EXPECT_EQ(short_of_space.files, (std::vector<PlanFile>{{"ADD", "~mods\\zz_kdx_corvenlis_vi5morvaze_P.ucas",
                                                          7'433'638'051}}));
  ASSERT_EQ(draft.files.size(), 3u);
  EXPECT_EQ(draft.version_short, "v0.9-dev (b12)");

  // The short-of-space and draft plans share these properties: a first install of an unsigned
  // draft without the user's consent to unverified packs.
  for (const ActionPlan* plan : {&short_of_space, &draft}) {
    EXPECT_EQ(plan->operation, JournalOperation::Install);
    EXPECT_EQ(plan->version_relation, VersionRelation::NotInstalled);
    EXPECT_FALSE(plan->installed_version_full);
    EXPECT_TRUE(std::holds_alternative<Unsigned>(plan->signature_status));
    EXPECT_TRUE(plan->is_draft);
    EXPECT_FALSE(plan->unverified_consent);
    EXPECT_EQ(plan->title, "INSTALL STAGE");
    // An unverified pack's button always names it unverified.
    EXPECT_EQ(plan->action_label, "INSTALL UNVERIFIED STAGE");
  }
  // Every action preview except 07 has no installed version.
  for (const auto& f : fixtures) {
    if (f.name == "07_action_preview") continue;
    if (auto* preview = std::get_if<Screen::ActionPreview>(&f.state.screen)) {
      EXPECT_FALSE(preview->plan.installed_version_full) << f.name;
    }
  }
}

TEST(RenderFixtures, WorkingRecoveryRejectionAndLegacyScreensCarryTheirTexts) {
  auto fixtures = build_render_fixtures();
  const auto& progress = std::get<Screen::Working>(fixture(fixtures, "08_working_progress").state.screen).progress;
  // The status text is compared whole, as it is shown.
  EXPECT_EQ(progress.status, "3.21 / 7.43 GB  •  410 MB/s  •  43%");
  EXPECT_EQ(progress.step, 1u);
  EXPECT_EQ(progress.fraction, 0.43f);
  EXPECT_TRUE(progress.cancellable);
  // steps[2] reads "3. …", so the list is indexed from zero while its texts count from one.
  EXPECT_EQ(progress.steps[2], "3. Rebuild zz_kdx_registry_P for all stages");

  // The interrupted step is named the way the refresh names it.
  const auto& recovery = std::get<Screen::JournalRecovery>(fixture(fixtures, "09_journal_recovery").state.screen);
  EXPECT_EQ(recovery.stage_id, "vi5morvaze");
  EXPECT_EQ(recovery.operation_text, "Install");
  EXPECT_EQ(recovery.state_text, "StagingFiles");

  const auto& broken = std::get<Screen::BrokenPack>(fixture(fixtures, "12_error_broken_pack").state.screen);
  EXPECT_EQ(broken.file_name, "vi5_morvaze_b18.kdxstage");
  EXPECT_TRUE(broken.tampered);

  const auto& legacy = std::get<Screen::LegacyConflict>(fixture(fixtures, "18_legacy_mod_detected").state.screen);
  EXPECT_EQ(legacy.legacy_files.size(), 3u);
  EXPECT_EQ(legacy.pending_pack, std::filesystem::path("brunmar_shakedown_b6.kdxstage"));
  // The pending pack is a relative path, a bare file name.
  EXPECT_TRUE(legacy.pending_pack->is_relative());
  EXPECT_EQ(legacy.pending_label, "Shakedown Sarmelonde (Plaine de Brunmar)");
  // The conflict shows the same mods folder as the base state.
  EXPECT_EQ(legacy.mods_dir, *build_fixture_base_state().mods_dir);
}

TEST(RenderFixtures, SecurityAndLongTitleFixturesVaryVerdictsAndFlags) {
  auto fixtures = build_render_fixtures();
  const AppState& security = fixture(fixtures, "19_v3_security_and_foreign").state;
  ASSERT_EQ(security.stage_rows.size(), 2u);
  // The first row is row B exactly as built, so only the second row varies the verdict.
  EXPECT_EQ(security.stage_rows[0], build_fixture_stage_row_b());
  const StageRow& unsigned_a = security.stage_rows[1];
  EXPECT_TRUE(std::holds_alternative<Unsigned>(unsigned_a.signature_status));
  EXPECT_EQ(unsigned_a.art_approved_by, "TrevacourStage");
  ASSERT_TRUE(security.result_banner);
  EXPECT_NE(security.result_banner->title.find("—"), std::string::npos);
  EXPECT_NE(security.result_banner->text.find("v1.0 · b25"), std::string::npos);
  ASSERT_EQ(security.foreign_items.size(), 2u);
  const ForeignItem& morvo = security.foreign_items[0];
  const ForeignItem& acrxs = security.foreign_items[1];
  EXPECT_TRUE(morvo.is_registry && acrxs.is_registry);
  // The two registry items differ in each of the three flags, and neither is left undecided.
  EXPECT_NE(morvo.parked, acrxs.parked);
  EXPECT_NE(morvo.is_version_2, acrxs.is_version_2);
  EXPECT_NE(morvo.included, acrxs.included);
  EXPECT_FALSE(morvo.undecided());
  EXPECT_FALSE(acrxs.undecided());

  const AppState& layout = fixture(fixtures, "21_layout_long_title").state;
  ASSERT_EQ(layout.stage_rows.size(), 3u);
  // The long title is 62 code points; counting bytes would give a different figure whenever a
  // character takes more than one byte.
  EXPECT_EQ(code_points(layout.stage_rows[0].stage_name), 62u);
  const StageRow& catalog_a = layout.stage_rows[1];
  // The catalog verdict is compared as a whole SignatureStatus, so the alternative and each of its
  // three fields must match.
  EXPECT_EQ(catalog_a.signature_status,
            SignatureStatus(CatalogVerified{"VI5 Morvaze - Carvelinhac", "TrevacourStage", "2026-12-04T00:00:00Z"}));
  EXPECT_TRUE(catalog_a.contact_sheet_jpeg);
  EXPECT_FALSE(catalog_a.maker_url);
  EXPECT_EQ(catalog_a.installed_bytes, 5'310'000'000u);
  EXPECT_EQ(layout.stage_rows[2].installed_bytes, 7'650'000'000u);
  // Every other fixture has strictly less free space than the long-title layout.
  for (const auto& f : fixtures) {
    if (f.name != "21_layout_long_title") {
      EXPECT_LT(f.state.free_space, layout.free_space) << f.name;
    }
  }
}

// No two fixtures share a buffer, and a render's copy of a state is its own.
TEST(RenderFixtures, EveryFixtureOwnsItsImagesAndCopiesAreIndependent) {
  auto fixtures = build_render_fixtures();
  std::set<const std::uint8_t*> buffers;
  std::size_t images = 0;
  // Each present image is counted and its data pointer recorded. A set as large as the count means
  // no two images share a buffer.
  auto note = [&](const std::optional<SharedBytes>& bytes) {
    if (!bytes) return;
    ++images;
    buffers.insert(bytes->data());
  };
  for (const auto& f : fixtures) {
    for (const auto& row : f.state.stage_rows) note(row.contact_sheet_jpeg);
    if (auto* preview = std::get_if<Screen::ActionPreview>(&f.state.screen)) note(preview->plan.contact_sheet_jpeg);
  }
  EXPECT_EQ(images, 6u);  // row B in 06, 10 and 19, plan 07, rows A″ and B″ in 21
  EXPECT_EQ(buffers.size(), images);

  // Index 5 is 06_many_stages_grouped, the sixth name. Changing a copy must leave the original
  // equal to a freshly built one, with its five rows.
  AppState copy = fixtures[5].state;
  copy.stage_rows.clear();
  copy.selected_stage_id = "changed";
  // The temporary vector lives until the end of this full expression, so the reference fixture
  // returns into it is still valid when it is compared.
  EXPECT_EQ(fixtures[5].state, fixture(build_render_fixtures(), "06_many_stages_grouped").state);
  EXPECT_EQ(fixtures[5].state.stage_rows.size(), 5u);

  // Building the list twice gives equal states.
  auto again = build_render_fixtures();
  // Two builds give equal states, so rendered images can be compared between runs.
  for (std::size_t i = 0; i < fixtures.size(); ++i) EXPECT_EQ(fixtures[i].state, again[i].state) << fixtures[i].name;
}

}  // namespace
}  // namespace kdx
