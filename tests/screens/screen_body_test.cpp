// The screen body drawn headless: every screen of the stage list, the preview and the conflict
// screens settles in two passes, and clicks fed to ImGui reach the application as they should.

#include "screens/ui/screen_body.hpp"

#include <gtest/gtest.h>

#include "screens/screen_app.hpp"
#include "screens/screen_fixtures.hpp"
#include "screens/ui/accessibility.hpp"
#include "screens/ui/action_footer.hpp"
#include "screens/ui/badge.hpp"
#include "screens/ui/conflict_screens.hpp"
#include "screens/ui/stage_card.hpp"
#include "core/manager/journal.hpp"
#include "support/files.hpp"
#include "support/game_fixture.hpp"
#include "support/pack_builder.hpp"
#include "support/system_texts.hpp"

namespace kdx {
namespace {

using test::ScreenApp;
using test::ThemedContext;

// The state with every banner and notice above a full stage list.
void fill_stage_list(ManagerApp& app) {
  // Selects a stage by its id among the sample rows.
  app.state.stage_rows = test::sample_stage_rows();
  app.state.foreign_items = test::sample_foreign_items();
  app.state.selected_stage_id = "ostra";
}

// Sets every banner and notice at once on top of the current screen and list, so their stacking is
// rendered together.
void fill_banners(ManagerApp& app) {
  app.state.result_banner = ResultBanner{"STAGE INSTALLED", "Col de Vargas is ready in the rally menu."};
  app.state.foreign_prompt = ForeignPrompt{{"zz_acrxs_registry_P", "zz_other_P"}, std::nullopt};
  app.state.game_running = true;
  app.state.competing_registry = CompetingRegistry{{"zz_acrxs_registry_P.pak", "zz_acrxs_registry_P.utoc"}, "/mods"};
  app.state.acr_daily_notice = "ACR Daily files found; its registry stays active beside ours.";
  app.state.game_build_mismatch = GameBuildMismatch{"21044871", "20917555"};
  // The notice holds '%' and '##', which ImGui treats specially in format strings and labels.
  app.state.status_notice = "Could not toggle 100% ##odd: file in use";
}

// Coordinates are truncated toward zero, so (9.0, 104.7) reads pixel (9, 104).
test::Rgba pixel(const RgbaImage& image, float x, float y) {
  return image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// Members initialise in declaration order, so the 1200 x 760 context exists before the application
// and the accessibility sink that take it.
class ScreenBody : public ::testing::Test {
 protected:
  ThemedContext context{1200, 760};
  ScreenApp screen{context};
  ManagerApp& app = screen.app;
  AccessibilitySink sink{context.context()};

  // Looks a label up among the widgets the sink recorded, so a pass must be drawn first. A missing
  // label fails the test and gives (-1, -1), a point off the display.
  ImVec2 centre_of(std::string_view label) {
    const WidgetDescription* widget = sink.find(label);
    EXPECT_NE(widget, nullptr) << label;
    return widget ? widget->rect.GetCenter() : ImVec2(-1, -1);
  }
};

// Each render_settled call fails if a screen's pixels still change between passes or between fresh
// contexts.
TEST_F(ScreenBody, EveryScreenSettlesInTwoPasses) {
  fill_stage_list(app);
  test::render_settled(app, "stage_list");
  fill_banners(app);
  test::render_settled(app, "stage_list_banners");
  // Resets the whole state, banners included, so only the foreign items are drawn beside the empty
  // list.
  app.state = AppState::initial();
  app.state.screen = Screen::Stages{};
  app.state.foreign_items = test::sample_foreign_items();
  test::render_settled(app, "empty_stage_list");
  app.state.foreign_items.clear();
  for (auto [name, plan] : {std::pair{"preview_unverified_update", test::unverified_update_plan()},
                            {"preview_verified_install", test::verified_install_plan()},
                            {"preview_removal", test::removal_plan()}}) {
    app.state.screen = Screen::ActionPreview{plan};
    test::render_settled(app, name);
  }
  // A legacy conflict with files and a pending pack, then one with neither.
  app.state.screen = Screen::LegacyConflict{{"zz_tellune_registry_P.pak", "zz_tellune_registry_P.utoc"}, "/mods",
                                            "/tmp/Vargas.kdxstage", "Vargas.kdxstage"};
  test::render_settled(app, "legacy_conflict");
  app.state.screen = Screen::LegacyConflict{{}, "/mods", std::nullopt, std::nullopt};
  test::render_settled(app, "legacy_conflict_fallback");
  app.state.screen = Screen::JournalRecovery{"vi5morvaze", "Install", "StagingFiles",
                                             "The install stopped while its files were being staged."};
  // With the state saying the game runs, the recovery screen's roll-back is drawn disabled.
  app.state.game_running = true;
  test::render_settled(app, "journal_recovery");
}

TEST_F(ScreenBody, StageListPixelsFollowTheStripesAndTheDropZone) {
  fill_stage_list(app);
  const RgbaImage list = test::render_settled(app, "stage_list_probe");
  // The first group is "Rally Norte"; its first card is gravel, whose stripe is amber.
  app.render_only = false;
  draw_body_pass(context, app);
  const WidgetDescription* remove = sink.find("Remove Col de Vargas");
  ASSERT_NE(remove, nullptr);
  const ImRect& r = remove->rect;
  // Reads one point right of x = 8, four below the top of the card's remove button. The stripe
  // must be the GRAVEL badge's text colour, fully opaque.
  EXPECT_EQ(pixel(list, 8.0f + 1.0f, r.Min.y + 4.0f), test::opaque(surface_badge_colors("GRAVEL").text))
      << "the card's left stripe in its surface colour";

  app.state.stage_rows.clear();
  app.state.foreign_items.clear();
  const RgbaImage empty = test::render_settled(app, "empty_probe");
  std::size_t dashed = 0;
  // Counts pixels of row 300 in the deep background colour; more than 600 of the 1200 means the
  // dashed zone spans over half the width.
  for (std::uint32_t x = 0; x < 1200; ++x) dashed += empty.pixel(x, 300) == test::opaque(COLOR_BG_DEEP);
  EXPECT_GT(dashed, 600u) << "the drop zone spans the width";
}

// Draws only the first and fifth sample rows, so the centre found below is the second card's
// remove button.
TEST_F(ScreenBody, SecondCardRemoveYieldsItsOwnStageId) {
  const std::vector<StageRow> rows = test::sample_stage_rows();
  CardRequests requests;
  const auto draw_two = [&] {
    for (const StageRow& row : {rows[0], rows[4]})
      draw_stage_card_columns(row, surface_badge_colors(row.surface_label), app, true, requests);
  };
  context.run_window_pass(draw_two);
  // The sink holds the first pass's rectangles; the next passes hover, press and release, one
  // input change a pass.
  const ImVec2 at = centre_of("Remove Bajo");
  context.move_mouse(at);
  context.run_window_pass(draw_two);
  context.set_mouse_down(true);
  context.run_window_pass(draw_two);
  context.set_mouse_down(false);
  // Requests are cleared before the release pass, so only what that pass reports is checked: a
  // removal of the second card and no contact sheet.
  requests = {};
  context.run_window_pass(draw_two);
  EXPECT_EQ(requests.remove_stage_id, "bajo");
  EXPECT_FALSE(requests.contact_sheet);
}

TEST_F(ScreenBody, RemoveIsDisabledWhileTheGameRuns) {
  fill_stage_list(app);
  app.state.game_running = true;
  draw_body_pass(context, app);
  const WidgetDescription* remove = sink.find("Remove Bajo");
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(remove->info.enabled);
}

// Three requests of one frame arrive together; only the contact sheet is acted on.
TEST_F(ScreenBody, ContactSheetRequestBeatsARemovalOfTheSameFrame) {
  fill_stage_list(app);
  CardRequests requests;
  requests.contact_sheet = stage_contact_sheet_view(app.state.stage_rows[0]);
  requests.remove_stage_id = "bajo";
  requests.backup_legacy = true;
  apply_card_requests(app, requests);
  ASSERT_TRUE(app.contact_sheet);
  EXPECT_EQ(app.contact_sheet->texture_name, "stage_vi5morvaze");
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen)) << "neither removal nor backup followed";
}

// The same click twice: live, it opens the modal; with render_only set, as render_settled sets it,
// it requests nothing.
TEST_F(ScreenBody, ViewContactSheetOpensTheModalAndHeadlessRendersRequestNothing) {
  fill_stage_list(app);
  draw_body_pass(context, app);
  test::click_at(context, app, centre_of("VIEW CONTACT SHEET"));
  ASSERT_TRUE(app.contact_sheet);
  EXPECT_EQ(app.contact_sheet->title, "Rally Norte — Col de Vargas");

  // Clearing the modal first makes the last expectation depend on the render-only click alone.
  app.contact_sheet.reset();
  app.render_only = true;
  test::click_at(context, app, centre_of("VIEW CONTACT SHEET"));
  EXPECT_FALSE(app.contact_sheet);
}

// The first link is opened as the stages page with the stage id as its fragment; the second is
// opened with a scheme added to its label.
TEST_F(ScreenBody, UpdateLinkFallsBackToTheStagesPage) {
  fill_stage_list(app);
  draw_body_pass(context, app);
  test::click_at(context, app, centre_of("UPDATE: b4 >"));
  EXPECT_EQ(screen.opener.links, (std::vector<std::string>{"https://brightpine.example/stages/#ostra"}));
  // Clears the recorded links so the second click is checked alone.
  screen.opener.links.clear();
  test::click_at(context, app, centre_of("tellune.example/rally"));
  EXPECT_EQ(screen.opener.links, (std::vector<std::string>{"https://tellune.example/rally"}));
}

TEST_F(ScreenBody, ConsentTickReachesTheLiveScreenOnceAClick) {
  app.state.screen = Screen::ActionPreview{test::unverified_update_plan()};
  draw_body_pass(context, app);
  // The label's centre gives the row's height. The click goes 8 points right of the widget's left
  // edge, on the tick box rather than on the text.
  const ImVec2 box = centre_of("I understand this stage is not verified by the Brightpine catalog and install it at my own risk");
  const WidgetDescription* described = sink.find(
      "I understand this stage is not verified by the Brightpine catalog and install it at my own risk");
  ASSERT_NE(described, nullptr);
  const ImVec2 tick(described->rect.Min.x + 8.0f, box.y);
  // Each click_at spans three passes (hover, press, release), and the consent must flip once
  // across them.
  test::click_at(context, app, tick);
  EXPECT_TRUE(std::get<Screen::ActionPreview>(app.state.screen).plan.unverified_consent);
  test::click_at(context, app, tick);
  EXPECT_FALSE(std::get<Screen::ActionPreview>(app.state.screen).plan.unverified_consent)
      << "a second click clears it: one change a click";
}

// Calls apply_foreign_prompt_choice directly. While a job channel is open, include is held back
// and the prompt stays; without one, stems are added once each, compared without regard to case.
TEST_F(ScreenBody, ForeignPromptIncludesEachStemOnceAndWaitsForAJob) {
  app.settings.included_foreign_stems = {"ZZ_ACRXS_REGISTRY_P"};
  app.state.foreign_prompt = ForeignPrompt{{"zz_acrxs_registry_P", "zz_other_P", "ZZ_OTHER_P"}, std::nullopt};
  // An open receiver counts as a running job; it is reset below to end it.
  auto channel = make_channel<JobMessage>();
  app.operation_rx = std::move(channel.receiver);
  apply_foreign_prompt_choice(app, {.include = true});
  EXPECT_TRUE(app.state.foreign_prompt) << "a running job keeps the prompt";
  EXPECT_EQ(app.settings.included_foreign_stems.size(), 1u);
  apply_foreign_prompt_choice(app, {.cancel = true});
  EXPECT_FALSE(app.state.foreign_prompt) << "cancel always closes it";

  app.operation_rx.reset();
  app.state.foreign_prompt = ForeignPrompt{{"zz_acrxs_registry_P", "zz_other_P", "ZZ_OTHER_P"}, std::nullopt};
  apply_foreign_prompt_choice(app, {.include = true});
  EXPECT_FALSE(app.state.foreign_prompt);
  // The stored upper-case stem is not added again in lower case, and of zz_other_P and ZZ_OTHER_P
  // only the first spelling is kept.
  EXPECT_EQ(app.settings.included_foreign_stems, (std::vector<std::string>{"ZZ_ACRXS_REGISTRY_P", "zz_other_P"}));
}

// A game folder with ~mods, known to the application.
// Buttons that share a label sit in the id scope of their notice, banner or screen, so the pointer and
// the keyboard each press one of them alone.
TEST_F(ScreenBody, ButtonsThatShareALabelArePressedOneAtATime) {
  // Counts game lookups, so a RECHECK that refreshes twice or not at all is caught.
  int refreshes = 0;
  app.services.locate_game = [&refreshes] {
    ++refreshes;
    return std::optional<GameInstall>();
  };
  // A success notice and an updates banner, each with a × button.
  const auto notice_and_updates = [](ManagerApp& a) {
    fill_stage_list(a);
    a.state.result_banner = ResultBanner{"STAGE INSTALLED", "Col de Vargas is ready in the rally menu."};
    a.state.updates_dismissed = false;
  };
  // Three RECHECK buttons: the competing-registry banner, the game-updated banner and the recovery
  // screen.
  const auto three_rechecks = [](ManagerApp& a) {
    a.state.screen = Screen::JournalRecovery{"vi5morvaze", "Install", "StagingFiles", "Stopped."};
    a.state.competing_registry = CompetingRegistry{{"zz_acrxs_registry_P.pak"}, "/mods"};
    a.state.game_build_mismatch = GameBuildMismatch{"21044871", "20917555"};
  };
  // Two CANCEL buttons: the foreign prompt and the legacy conflict screen.
  const auto two_cancels = [](ManagerApp& a) {
    a.state.screen = Screen::LegacyConflict{{}, "/mods", std::nullopt, std::nullopt};
    a.state.foreign_prompt = ForeignPrompt{{"zz_other_P"}, std::nullopt};
  };
  // Exactly one refresh means the chosen button ran and no other RECHECK did.
  const auto only_refresh = [&refreshes](const ManagerApp&) { EXPECT_EQ(refreshes, 1); };
  struct Case {
    std::function<void(ManagerApp&)> show;
    std::vector<std::string_view> button;
    std::function<void(const ManagerApp&)> pressed;
  } cases[] = {
      {notice_and_updates, {"kdx_success_notice", "×"},
       [](const ManagerApp& a) {
         EXPECT_FALSE(a.state.result_banner);
         EXPECT_FALSE(a.state.updates_dismissed) << "the updates banner stays";
       }},
      {notice_and_updates, {"kdx_scroll_stage_list", "kdx_updates_banner", "×"},
       [](const ManagerApp& a) {
         EXPECT_TRUE(a.state.updates_dismissed);
         EXPECT_TRUE(a.state.result_banner) << "the success notice stays";
       }},
      {three_rechecks, {"kdx_competing_registry_banner", "RECHECK"}, only_refresh},
      {three_rechecks, {"kdx_game_updated_banner", "RECHECK"}, only_refresh},
      {three_rechecks, {"kdx_scroll_journal_recovery", "RECHECK"}, only_refresh},
      {two_cancels, {"kdx_foreign_prompt", "CANCEL"},
       [](const ManagerApp& a) {
         EXPECT_FALSE(a.state.foreign_prompt);
         EXPECT_TRUE(std::holds_alternative<Screen::LegacyConflict>(a.state.screen)) << "the legacy screen stays";
       }},
      {two_cancels, {"kdx_scroll_legacy_conflict", "CANCEL"},
       [](const ManagerApp& a) {
         EXPECT_TRUE(std::holds_alternative<Screen::Stages>(a.state.screen));
         EXPECT_TRUE(a.state.foreign_prompt) << "the include-or-park prompt stays";
       }},
  };
  // Each case runs by pointer and by keyboard, and the state is reset first so one case's press
  // cannot carry into the next.
  for (const bool pointer : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (pointer ? "click on " : "keyboard on ") << c.button.front() << " "
                                      << c.button.back());
      app.state = AppState::initial();
      app.state.screen = Screen::Stages{};
      c.show(app);
      draw_body_pass(context, app);
      // Zeroed after the layout pass, so any lookup during that pass is not counted.
      refreshes = 0;
      if (pointer)
        test::click_button(context, app, c.button);
      else
        test::activate_button(context, app, c.button);
      c.pressed(app);
    }
  }
}

// Points both the settings and the state at the fake game's root, three levels above its paks
// folder, so the application sees a known game.
class ScreenBodyWithGame : public ScreenBody {
 protected:
  void SetUp() override {
    const std::filesystem::path root = game.manager().paks_dir.parent_path().parent_path().parent_path();
    app.settings.game_root = root;
    app.state.game_root = root;
  }
  test::FakeGame game{false};
};

// Parking a stem that is not on disk closes the prompt with a status notice; the pending pack is
// not previewed and no rebuild starts.
TEST_F(ScreenBodyWithGame, FailedParkingNeitherRebuildsNorPreviews) {
  app.state.foreign_prompt = ForeignPrompt{{"zz_missing_registry_P"}, "/tmp/never-previewed.kdxstage"};
  apply_foreign_prompt_choice(app, {.park = true});
  EXPECT_FALSE(app.state.foreign_prompt);
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_TRUE(app.state.status_notice->starts_with("Could not toggle zz_missing_registry_P: "))
      << *app.state.status_notice;
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen)) << "no preview of the pending pack";
  EXPECT_FALSE(app.job_running()) << "no registry rebuild";
}

// Backs up three legacy files and checks the count in the notice, whose path separator depends on
// the platform.
TEST_F(ScreenBodyWithGame, LegacyBackupCountsTheMovedFilesOrTellsTheFailure) {
  for (const char* name : {"zz_tellune_registry_P.pak", "zz_tellune_registry_P.utoc", "zz_tellune_registry_P.ucas"})
    test::write_text_file(game.mods() / name, "legacy");
  app.state.screen = Screen::LegacyConflict{{}, game.mods(), std::nullopt, std::nullopt};
  draw_body_pass(context, app);
  test::activate_button(context, app, {"kdx_scroll_legacy_conflict", "BACKUP LEGACY FILES"});
  EXPECT_EQ(app.state.status_notice, test::system_text("Backed up 3 legacy file(s) to ~mods\\_legacy_backup\\.",
                                                       "Backed up 3 legacy file(s) to ~mods/_legacy_backup/."));

  // A regular file now sits where the backup folder goes, so the next backup cannot create it; one
  // legacy file is restored for it to move.
  std::filesystem::remove_all(game.mods() / "_legacy_backup");
  test::write_text_file(game.mods() / "_legacy_backup", "a file where the folder goes");
  test::write_text_file(game.mods() / "zz_tellune_registry_P.pak", "legacy");
  app.state.screen = Screen::LegacyConflict{{}, game.mods(), "/tmp/never-previewed.kdxstage", "x"};
  draw_body_pass(context, app);
  // The continue variant with a pending pack: on failure it reports and does not go on to the
  // preview.
  test::activate_button(context, app, {"kdx_scroll_legacy_conflict", "BACKUP LEGACY FILES & CONTINUE"});
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_TRUE(app.state.status_notice->starts_with("Legacy backup failed: ")) << *app.state.status_notice;
  EXPECT_FALSE(std::holds_alternative<Screen::ActionPreview>(app.state.screen));
}

// First the state says the game runs and the disabled button does nothing. Then the state says it
// stopped, but the service still reports a running process, so the roll-back fails on its own
// check.
TEST_F(ScreenBodyWithGame, RollBackIsRefusedWhileTheGameRuns) {
  const auto interrupted = Screen::JournalRecovery{"vi5morvaze", "Install", "StagingFiles", "Stopped."};
  app.services.install.game_running = [] { return std::optional<std::string>("acr.exe"); };
  app.state.screen = interrupted;
  app.state.game_running = true;
  test::activate_button(context, app, {"kdx_scroll_journal_recovery", "ROLL BACK TO CLEAN STATE"});
  EXPECT_FALSE(app.state.status_notice) << "a disabled ROLL BACK does nothing";

  // The game started after the last refresh: the button is live, and the roll-back checks itself.
  app.state.screen = interrupted;
  app.state.game_running = false;
  test::activate_button(context, app, {"kdx_scroll_journal_recovery", "ROLL BACK TO CLEAN STATE"});
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_TRUE(app.state.status_notice->starts_with("Roll back failed: ")) << *app.state.status_notice;
}

TEST_F(ScreenBodyWithGame, RollBackClearsWhatTheInterruptedOperationLeftInTheDataFolder) {
  // Leaves an interrupted install behind: an open journal, a half-written staged file and a
  // leftover file named like the journal with a temporary suffix.
  const InstallManager manager = *app.install_manager();
  ASSERT_TRUE(begin_transaction(manager.journal_path(), JournalOperation::Install, "s", real_file_ops()));
  test::write_text_file(manager.staging_dir() / "zz_kdx_registry_P.ucas", "half written");
  const auto temporary = manager.data_dir / "journal.json.kdx_tmp_7_1";
  test::write_text_file(temporary, "");
  app.state.screen = Screen::JournalRecovery{"s", "Install", "Preparing", "Stopped."};
  test::activate_button(context, app, {"kdx_scroll_journal_recovery", "ROLL BACK TO CLEAN STATE"});
  // No notice means the roll-back succeeded; then the journal, the staging folder and the leftover
  // must all be gone.
  EXPECT_FALSE(app.state.status_notice) << *app.state.status_notice;
  EXPECT_FALSE(std::filesystem::exists(manager.journal_path()));
  EXPECT_FALSE(std::filesystem::exists(manager.staging_dir()));
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A first preview with 10 free bytes gives a plan short of space. After more space appears,
// pressing RECHECK SPACE on the footer rebuilds the plan with the new measure and leaves the pack
// queue alone.
TEST_F(ScreenBodyWithGame, RecheckSpaceMeasuresAgainAndShowsThePreviewAnew) {
  test::TempDir packs;
  const std::filesystem::path pack_path = packs.path() / "s.kdxstage";
  test::test_pack("r", "s").write(pack_path);
  std::uint64_t free_bytes = 10;
  // The service reads free_bytes by reference, so changing it later changes what the recheck
  // measures.
  app.services.install.free_space = [&](const std::filesystem::path&) { return CoreResult<std::uint64_t>(free_bytes); };
  app.prepare_pack_preview(pack_path);
  ASSERT_TRUE(std::holds_alternative<Screen::ActionPreview>(app.state.screen));
  const ActionPlan short_plan = std::get<Screen::ActionPreview>(app.state.screen).plan;
  ASSERT_LT(short_plan.bytes_free, short_plan.bytes_needed);
  app.pack_queue = {"/packs/next.kdxstage"};

  free_bytes = 5'000'000'000;
  // Draws only the footer for the short plan. Space held on the focused button over these passes
  // activates it.
  const auto footer_pass = [&] {
    context.run_window_pass([&] { draw_action_footer(app, short_plan, footer_gates(app, short_plan)); });
  };
  footer_pass();
  test::focus_item(context, test::window_item_id(context, "RECHECK SPACE"));
  context.set_key_down(ImGuiKey_Space, true);
  footer_pass();
  context.set_key_down(ImGuiKey_Space, false);
  footer_pass();
  ASSERT_TRUE(std::holds_alternative<Screen::ActionPreview>(app.state.screen)) << "the preview came back";
  const ActionPlan& plan = std::get<Screen::ActionPreview>(app.state.screen).plan;
  EXPECT_EQ(plan.stage_id, "s");
  EXPECT_EQ(plan.bytes_free, free_bytes);
  EXPECT_EQ(app.pack_queue, std::deque<std::filesystem::path>{"/packs/next.kdxstage"}) << "the queue stays as it was";
}

}  // namespace
}  // namespace kdx
