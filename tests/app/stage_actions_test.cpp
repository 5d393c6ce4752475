/*
 * Drives the manager app through stage actions against a fixture game folder. The actions covered
 * are removal previews, refusal over a damaged record, foreign pack include and park clicks, the
 * pack and game-folder dialogs, and closing a preview. Tests install packs or change files on disk
 * and then call refresh before acting, since actions read the state the last refresh gathered.
 * Dialog answers are queued in answers and titles are recorded in dialog_titles. A set
 * operation_rx stands for a running job, which removal, the foreign pack clicks and both dialogs
 * refuse.
 */
#include <gtest/gtest.h>

#include "app/dialog_texts.hpp"
#include "app/state/manager_app.hpp"
#include "app_fixture.hpp"
#include "base/path_text.hpp"
#include "support/files.hpp"
#include "support/system_texts.hpp"

namespace kdx {
namespace {

using test::write_text_file;

class StageActions : public ::testing::Test, protected test::AppFixture {
 protected:
  // Refreshes once so that the state reflects the fixture before any test changes it.
  StageActions() { app.refresh(); }

  const ActionPlan* plan() const {
    auto* preview = std::get_if<Screen::ActionPreview>(&app.state.screen);
    // Null unless the screen is an action preview, so tests can first check that a preview opened.
    return preview ? &preview->plan : nullptr;
  }
  // Setting a receiver is enough for the app to treat a job as running; no message is ever sent.
  void run_job() { app.operation_rx = make_channel<JobMessage>().receiver; }
  bool mods_has(const std::string& name) const { return std::filesystem::exists(mods() / name); }
  // Read back from disk to confirm that a change was saved, not only held in memory.
  AppSettings stored_settings() const { return load_settings_file(data() / "settings.json").settings; }
};

TEST_F(StageActions, RemovalPreviewListsTheFilesWithTheirSizesAndTheRebuild) {
  install(pack("s", [](test::TestPack& p) { p.add_art_approval(); }));
  install(pack("t"));
  app.refresh();
  app.prepare_remove_preview("s");
  ASSERT_TRUE(plan());
  const ActionPlan& p = *plan();
  EXPECT_EQ(p.title, "REMOVE STAGE");
  EXPECT_EQ(p.action_label, "REMOVE STAGE");
  EXPECT_EQ(p.operation, JournalOperation::Remove);
  EXPECT_EQ(p.version_relation, VersionRelation::Removal);
  EXPECT_EQ(p.version_full, "b3-20261201-2015");
  EXPECT_EQ(p.version_short, "b3-20261201-2015");
  EXPECT_EQ(p.installed_version_full, "b3-20261201-2015");
  EXPECT_EQ(p.installed_version_short, std::nullopt);
  EXPECT_EQ(p.pack_path, std::nullopt);
  EXPECT_TRUE(p.unverified_consent);
  EXPECT_EQ(p.bytes_needed, 4194304u);
  EXPECT_EQ(p.art_approved_by, "Art Director");
  EXPECT_TRUE(p.contact_sheet_jpeg);
  // The shown path uses the platform's separator.
  const std::string shown_mods = test::system_text("~mods\\", "~mods/");
  std::vector<PlanFile> expected;
  for (const char* ext : {".pak", ".utoc", ".ucas"}) {
    std::string name = std::string("zz_kdx_r_s_P") + ext;
    // DELETE rows carry the real sizes of the stage's three files. Another stage remains, so the
    // registry is rebuilt, and its rows carry size 0.
    expected.push_back({"DELETE", shown_mods + name, std::filesystem::file_size(mods() / name)});
  }
  for (const char* ext : {".pak", ".utoc", ".ucas"})
    expected.push_back({"REBUILD", shown_mods + "zz_kdx_registry_P" + ext, 0});
  EXPECT_EQ(p.files, expected);
}

// A removal rebuilds the registry from every record, so a damaged one stops it: REMOVE answers
// with the file to restore or remove instead of doing nothing.
TEST_F(StageActions, RemoveAnswersWithTheDamagedRecordThatStopsIt) {
  install(pack("s"));
  install(pack("t"));
  // A record that is not valid JSON, in the folder of installed-stage records.
  const auto broken = manager().cards_dir() / "broken.json";
  write_text_file(broken, "{");
  app.refresh();
  ASSERT_EQ(app.state.stage_rows.size(), 2u);
  // Cleared so that a notice found afterwards must come from the click.
  app.state.status_notice.reset();
  app.prepare_remove_preview("s");
  // No preview opens; the screen stays on the stage list.
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  ASSERT_TRUE(app.state.status_notice) << "the click gets an answer";
  EXPECT_EQ(app.state.status_notice->rfind("Installed-stage record " + path_display_text(broken) + " is damaged (", 0),
            0u)
      << *app.state.status_notice;
  EXPECT_NE(app.state.status_notice->find("no install, removal or REBUILD REGISTRY can start until that file is "
                                          "restored or removed."),
            std::string::npos);
  // Nothing was deleted and the damaged file is left for the user to deal with.
  EXPECT_TRUE(mods_has("zz_kdx_r_s_P.pak"));
  EXPECT_TRUE(std::filesystem::exists(broken));
}

TEST_F(StageActions, RemovingTheLastStageDeletesTheContainer) {
  install(pack("s"));
  app.refresh();
  app.prepare_remove_preview("s");
  ASSERT_TRUE(plan());
  const std::string shown_mods = test::system_text("~mods\\", "~mods/");
  std::vector<std::string> lines, expected;
  for (const auto& f : plan()->files) lines.push_back(f.action + " " + f.path);
  // With no stage left, the registry files are deleted rather than rebuilt.
  for (const char* name : {"zz_kdx_r_s_P.pak", "zz_kdx_r_s_P.utoc", "zz_kdx_r_s_P.ucas", "zz_kdx_registry_P.pak",
                           "zz_kdx_registry_P.utoc", "zz_kdx_registry_P.ucas"})
    expected.push_back("DELETE " + shown_mods + name);
  EXPECT_EQ(lines, expected);
  // Index 3 is the registry .pak: its row carries the size of the existing file, while the space
  // needed is 0.
  EXPECT_GT(plan()->files[3].bytes, 0u);
  EXPECT_EQ(plan()->bytes_needed, 0u);
}

TEST_F(StageActions, RemovalOfAnUnknownOrLegacyOnlyStageOrDuringAJobDoesNothing) {
  install(pack("s"));
  // A legacy-only stage, asked for below by its lowercase name.
  write_text_file(mods() / "ZZ_Tellune_S_VI5Morvaze_P.pak", "legacy");
  app.refresh();
  // A whole-state snapshot: equality afterwards shows that no screen, notice or row changed.
  auto before = app.state;
  app.prepare_remove_preview("zz_tellune_s_vi5morvaze_p");
  app.prepare_remove_preview("nope");
  run_job();
  app.prepare_remove_preview("s");
  EXPECT_EQ(app.state, before);
}

TEST_F(StageActions, IncludeIsStoredOnceInTheItemsCaseAndAppliedBeforeAPark) {
  for (const char* ext : {".pak", ".utoc"}) write_text_file(mods() / (std::string("pakchunk99-MorvoRegistry_2_P") + ext), "x");
  // The same stem is stored twice in other cases, along with one unrelated stem.
  app.settings.included_foreign_stems = {"PAKCHUNK99-MORVOREGISTRY_2_P", "other_P", "pakchunk99-morvoregistry_2_p"};
  app.refresh();
  ForeignPackClicks clicks;
  clicks.include = ForeignIncludeChange{"pakchunk99-MorvoRegistry_2_P", true};
  clicks.park = ForeignParkToggle{"pakchunk99-MorvoRegistry_2_P", true};
  // Include and park arrive in one set of clicks.
  app.apply_foreign_pack_clicks(clicks);
  // The case-folded duplicates are replaced by one entry in the item's own spelling, placed after
  // the untouched stem, and the same list is saved to disk.
  EXPECT_EQ(app.settings.included_foreign_stems, (std::vector<std::string>{"other_P", "pakchunk99-MorvoRegistry_2_P"}));
  EXPECT_EQ(stored_settings().included_foreign_stems, app.settings.included_foreign_stems);
  // Despite the park click, the file keeps its name and the item ends up included, with no
  // competing registry left.
  EXPECT_TRUE(mods_has("pakchunk99-MorvoRegistry_2_P.pak"));
  ASSERT_EQ(app.state.foreign_items.size(), 1u);
  EXPECT_TRUE(app.state.foreign_items[0].included);
  EXPECT_EQ(app.state.competing_registry, std::nullopt);

  // A spelling with different case still removes the entry, and the registry competes again.
  app.apply_foreign_pack_clicks({ForeignIncludeChange{"PAKCHUNK99-MorvoRegistry_2_P", false}, std::nullopt});
  EXPECT_EQ(app.settings.included_foreign_stems, std::vector<std::string>{"other_P"});
  EXPECT_TRUE(app.state.competing_registry);
}

TEST_F(StageActions, ParkingClearsTheIncludeChoiceAndReEnablingDoesNotRestoreIt) {
  for (const char* ext : {".pak", ".utoc", ".ucas"})
    write_text_file(mods() / (std::string("pakchunk99-MorvoRegistry_2_P") + ext), "x");
  app.settings.included_foreign_stems = {"pakchunk99-morvoregistry_2_p"};
  app.refresh();
  // Parking renames all three files with a .kdx-off suffix and drops the include choice, both in
  // memory and on disk.
  app.apply_foreign_pack_clicks({std::nullopt, ForeignParkToggle{"pakchunk99-MorvoRegistry_2_P", true}});
  EXPECT_EQ(app.state.status_notice,
            "Parked (.kdx-off) pakchunk99-MorvoRegistry_2_P (3 file(s)). Click REBUILD REGISTRY to apply to ACR menus.");
  EXPECT_TRUE(mods_has("pakchunk99-MorvoRegistry_2_P.utoc.kdx-off"));
  EXPECT_FALSE(mods_has("pakchunk99-MorvoRegistry_2_P.utoc"));
  EXPECT_TRUE(app.settings.included_foreign_stems.empty());
  EXPECT_TRUE(stored_settings().included_foreign_stems.empty());
  ASSERT_EQ(app.state.foreign_items.size(), 1u);
  EXPECT_TRUE(app.state.foreign_items[0].parked);

  // Re-enabling restores the names but not the include choice.
  app.apply_foreign_pack_clicks({std::nullopt, ForeignParkToggle{"pakchunk99-MorvoRegistry_2_P", false}});
  EXPECT_EQ(app.state.status_notice,
            "Re-enabled pakchunk99-MorvoRegistry_2_P (3 file(s)). Click REBUILD REGISTRY to apply to ACR menus.");
  EXPECT_TRUE(mods_has("pakchunk99-MorvoRegistry_2_P.utoc"));
  EXPECT_TRUE(app.settings.included_foreign_stems.empty());

  // An unknown stem gives an error notice rather than silence.
  app.apply_foreign_pack_clicks({std::nullopt, ForeignParkToggle{"Missing_P", true}});
  EXPECT_EQ(app.state.status_notice, "Could not toggle Missing_P: stage 'Missing_P' is not installed");
}

TEST_F(StageActions, NothingIsRenamedWhileTheGameRunsADrawOnlyObjectOrAJob) {
  write_text_file(mods() / "pakchunk99-MorvoRegistry_2_P.pak", "x");
  app.refresh();
  const ForeignPackClicks park{std::nullopt, ForeignParkToggle{"pakchunk99-MorvoRegistry_2_P", true}};
  start_game();  // after the refresh: the flag still says not running, the check at the click does not
  EXPECT_TRUE(app.foreign_pack_controls_enabled());
  // The controls still look enabled, but the click checks the game itself, so nothing is renamed.
  app.apply_foreign_pack_clicks(park);
  // Only a refresh updates the flag that disables the controls.
  app.refresh();
  EXPECT_FALSE(app.foreign_pack_controls_enabled());
  app.apply_foreign_pack_clicks(park);
  EXPECT_TRUE(mods_has("pakchunk99-MorvoRegistry_2_P.pak"));
  // The refusals leave no notice.
  EXPECT_EQ(app.state.status_notice, std::nullopt);

  // A second, idle fixture with the game not running isolates the draw-only and job checks.
  test::AppFixture idle;
  idle.app.refresh();
  write_text_file(idle.mods() / "pakchunk99-MorvoRegistry_2_P.pak", "x");
  // A draw-only app ignores both park and include clicks.
  idle.app.render_only = true;
  idle.app.apply_foreign_pack_clicks(park);
  idle.app.apply_foreign_pack_clicks({ForeignIncludeChange{"pakchunk99-MorvoRegistry_2_P", true}, std::nullopt});
  idle.app.render_only = false;
  // A running job blocks both kinds of click as well.
  idle.app.operation_rx = make_channel<JobMessage>().receiver;
  EXPECT_FALSE(idle.app.foreign_pack_controls_enabled());
  idle.app.apply_foreign_pack_clicks(park);
  idle.app.apply_foreign_pack_clicks({ForeignIncludeChange{"pakchunk99-MorvoRegistry_2_P", true}, std::nullopt});
  EXPECT_TRUE(std::filesystem::exists(idle.mods() / "pakchunk99-MorvoRegistry_2_P.pak"));
  EXPECT_TRUE(idle.app.settings.included_foreign_stems.empty());
}

TEST_F(StageActions, ThePackDialogPreviewsItsChoiceAndNeverOpensForADrawOnlyObjectOrDuringAJob) {
  auto path = pack("s");
  app.render_only = true;
  // The queued answer is not used: neither the draw-only app nor the running job opens the dialog.
  answers.push_back(DialogChosen{path});
  app.pick_pack_file();
  EXPECT_TRUE(dialog_titles.empty());
  app.render_only = false;
  run_job();
  app.pick_pack_file();
  EXPECT_TRUE(dialog_titles.empty());
  app.operation_rx.reset();

  // Now the dialog opens, uses the queued path and shows its preview.
  app.pick_pack_file();
  EXPECT_EQ(dialog_titles, std::vector<std::string>{std::string(PACK_DIALOG_TITLE)});
  ASSERT_TRUE(plan());
  EXPECT_EQ(plan()->pack_path, path);

  app.state.screen = Screen::Stages{};
  // With no answer queued the dialog counts as cancelled: no screen change and no notice.
  app.pick_pack_file();  // cancelled
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  EXPECT_EQ(app.state.status_notice, std::nullopt);
  answers.push_back(DialogUnavailable{"No file dialog is available."});
  app.pick_pack_file();
  EXPECT_EQ(app.state.status_notice, "No file dialog is available.");
  answers.push_back(DialogFailed{"the file dialog ended with exit code 5"});
  app.pick_pack_file();
  // An unavailable dialog shows its own text, and a failed one is prefixed "Could not open the
  // dialog: ".
  EXPECT_EQ(app.state.status_notice, "Could not open the dialog: the file dialog ended with exit code 5");
}

TEST_F(StageActions, AChosenGameFolderIsStoredOnlyWhenItHoldsTheContainers) {
  auto chosen = data().parent_path() / "Chosen ACR";
  std::filesystem::create_directories(chosen);
  answers.push_back(DialogChosen{chosen});
  // The folder lacks acr/Content/Paks, so it is refused and both the settings and the state keep
  // the fixture's root.
  app.locate_game_folder();
  EXPECT_EQ(dialog_titles, std::vector<std::string>{std::string(GAME_FOLDER_DIALOG_TITLE)});
  EXPECT_EQ(app.state.status_notice,
            test::system_text("Selected folder does not contain acr\\Content\\Paks: ",
                              "Selected folder does not contain acr/Content/Paks: ") +
                chosen.string());
  EXPECT_EQ(app.settings.game_root, game_root());
  EXPECT_EQ(app.state.game_root, game_root());

  std::filesystem::create_directories(chosen / "acr" / "Content" / "Paks");
  answers.push_back(DialogChosen{chosen});
  // Once the subfolders exist the choice is stored and saved. The game build is cleared because it
  // belonged to the old folder.
  app.locate_game_folder();
  EXPECT_EQ(app.state.status_notice, "Updated Assetto Corsa Rally folder.");
  EXPECT_EQ(app.settings.game_root, chosen);
  EXPECT_EQ(stored_settings().game_root, chosen);
  EXPECT_EQ(app.state.game_root, chosen);
  EXPECT_EQ(app.state.game_build, std::nullopt);

  app.state.status_notice.reset();
  app.locate_game_folder();  // cancelled
  EXPECT_EQ(app.state.status_notice, std::nullopt);
  run_job();
  answers.push_back(DialogChosen{game_root()});
  // During a job no dialog opens, so the queued answer stays unused and the setting is unchanged.
  app.locate_game_folder();
  EXPECT_EQ(app.settings.game_root, chosen);
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(StageActions, ClosingAPreviewEmptiesTheQueueAndReleasesItsTextures) {
  app.pack_queue = {"a.kdxstage"};
  app.state.screen = Screen::BrokenPack{"a.kdxstage", "bad", false};
  app.art_textures["stage_s_x"] = TextureHandle{7, 1, 1};
  // Closing empties the pack queue, returns to the stage list and hands each art texture back,
  // which is why handle 7 appears among the released ones.
  app.close_preview();
  EXPECT_TRUE(app.pack_queue.empty());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  EXPECT_TRUE(app.art_textures.empty());
  EXPECT_EQ(textures.released, std::vector<std::uint64_t>{7});
}

}  // namespace
}  // namespace kdx
