/*
 * Drives ManagerApp::update one frame at a time and checks how a frame reads the job and catalog
 * channels, applies keys and dropped files, and draws. FakeJob gives the test the sending end of
 * the job channel, so progress messages and outcomes can be queued before a frame and read by it.
 * Dropping that sender makes the app see the worker as gone. Each FrameResult says whether to
 * repaint soon or at once, and a RecordingDrawer keeps the drawing steps. The fixture supplies
 * packs, the game's running state, dialog titles, the opener and the texture uploader that frames
 * touch.
 */
#include <gtest/gtest.h>

#include "app/jobs/working_texts.hpp"
#include "app_fixture.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

using test::write_text_file;

// True when the app's current screen holds the given alternative of the Screen variant.
template <typename Variant>
bool shows(const ManagerApp& app) {
  return std::holds_alternative<Variant>(app.state.screen);
}

// A job channel whose sending end the test holds, as if a worker ran.
struct FakeJob {
  // Swaps in a fresh receiver and puts up the Working screen, so the app behaves as if a job had
  // started, yet no thread runs.
  explicit FakeJob(ManagerApp& app) {
    auto channel = make_channel<JobMessage>();
    sender.emplace(std::move(channel.sender));
    app.operation_rx = std::move(channel.receiver);
    app.state.screen = Screen::Working{install_start_progress("Test Stage")};
  }
  void send(JobMessage message) { sender->send(std::move(message)); }
  void finish(JobOutcome outcome) {
    send(JobMessage::Finished{std::move(outcome)});
    // Dropping the sender right after Finished closes the channel, so the frame that reads the
    // outcome also sees the job end.
    sender.reset();
  }
  std::optional<Sender<JobMessage>> sender;
};

// An install outcome with a fixed title and text; later checks read it back as
// ResultBanner{"TITLE", "text"}.
JobOutcome installed(std::vector<std::string> warnings = {}) {
  return JobOutcome::Installed{"TITLE", "text", std::move(warnings), true};
}

class FrameUpdate : public ::testing::Test, protected test::AppFixture {
 protected:
  FrameResult frame(ManagerApp& app, const FrameInput& input = {}) { return app.update(input, drawer_); }
  static FrameInput keys(FrameKeys pressed) { return FrameInput{{}, pressed}; }
  // One dropped entry per path plus a last entry with no path, so every drop also checks that text
  // drops are skipped.
  static FrameInput drop(std::vector<std::filesystem::path> paths) {
    FrameInput input;
    for (auto& path : paths) input.dropped.push_back({std::move(path)});
    input.dropped.push_back({std::nullopt});  // dropped text carries no path
    return input;
  }
  test::RecordingDrawer drawer_;
};

// Runs the real worker: confirming the preview launches it and finish_job waits for the outcome.
// The outcome refreshes the rows and then takes the front of pack_queue into a new preview, so t
// is previewed and u stays queued.
TEST_F(FrameUpdate, AnInstallRunsFromPreviewToBannerOnAWorkerThread) {
  app = create();
  ASSERT_TRUE(shows<Screen::Stages>(app));
  const auto first = pack("s");
  const auto second = pack("t");
  const auto third = pack("u");
  app.pack_queue = {second, third};
  app.prepare_pack_preview(first);
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  confirm_preview(app);
  ASSERT_TRUE(app.job_running());
  ASSERT_TRUE(shows<Screen::Working>(app));
  EXPECT_EQ(std::get<Screen::Working>(app.state.screen).progress, install_start_progress("Test Stage"));

  finish_job(app, drawer_);
  ASSERT_TRUE(app.state.result_banner);
  EXPECT_EQ(app.state.result_banner->title, "INSTALLED & REGISTERED \u2014 Safe to launch Assetto Corsa Rally!");
  ASSERT_EQ(app.state.stage_rows.size(), 1u) << "the outcome refreshed the list";
  EXPECT_EQ(app.state.stage_rows[0].stage_id, "s");
  ASSERT_TRUE(shows<Screen::ActionPreview>(app)) << "the first queued pack is previewed after the refresh";
  EXPECT_EQ(std::get<Screen::ActionPreview>(app.state.screen).plan.stage_id, "t");
  EXPECT_EQ(app.pack_queue, std::deque<std::filesystem::path>{third}) << "the second stays queued";
  EXPECT_GT(*wakes, 0) << "the worker woke the window";
}

TEST_F(FrameUpdate, AProgressAndTheOutcomeWaitingTogetherAreTakenInOneFrame) {
  app = create();
  FakeJob job(app);
  const WorkingProgress later = install_worker_progress("INSTALLING X", {"a", "b", "c"});
  job.send(JobMessage::Progress{later});
  // After the one queued progress is read the channel is empty but still open, and the frame asks
  // for the next frame at once.
  EXPECT_TRUE(frame(app).repaint_now) << "an empty channel while the job runs asks for the next frame at once";
  EXPECT_EQ(std::get<Screen::Working>(app.state.screen).progress, later);
  EXPECT_TRUE(app.job_running());

  // A second progress, the outcome and the closed channel all wait for one frame. It reads them
  // all and ends on the rejected-pack screen with the job over, so it needs no immediate repaint.
  job.send(JobMessage::Progress{install_worker_progress("INSTALLING Y", {"a", "b", "c"})});
  job.finish(JobOutcome::PackRejected{"x.kdxstage", "bad", false});
  // Queued just before the frame, so the emptying is caused by the rejected outcome.
  app.pack_queue = {pack("q")};
  const FrameResult result = frame(app);
  EXPECT_FALSE(app.job_running());
  EXPECT_FALSE(result.repaint_now);
  EXPECT_EQ(app.state.screen, Screen(Screen::BrokenPack{"x.kdxstage", "bad", false}));
  EXPECT_TRUE(app.pack_queue.empty()) << "a rejected pack empties the queue";
}

// A sender dropped without a Finished message still ends the job, and the frame refreshes back to
// the stage list.
TEST_F(FrameUpdate, AChannelClosedWithoutOutcomeEndsTheJobAndRefreshes) {
  app = create();
  FakeJob job(app);
  job.sender.reset();
  frame(app);
  EXPECT_FALSE(app.job_running());
  EXPECT_TRUE(shows<Screen::Stages>(app));
}

TEST_F(FrameUpdate, EachOutcomeActsOnTheState) {
  app = create();
  app.state.status_notice = "earlier";
  // Each new FakeJob replaces operation_rx, so one app receives several outcomes in turn.
  FakeJob removed(app);
  // The name holds non-ASCII UTF-8 bytes, which must reach the banner text unchanged.
  removed.finish(JobOutcome::Removed{"Col d'\xC3\x89te"});
  frame(app);
  EXPECT_EQ(app.state.result_banner,
            (ResultBanner{"STAGE REMOVED & REGISTRY UPDATED \u2014 Safe to launch Assetto Corsa Rally!",
                          "Removed Col d'\xC3\x89te cleanly from ~mods."}));
  EXPECT_EQ(app.state.status_notice, "earlier") << "a removal keeps the notice";

  FakeJob rebuilt(app);
  // A rebuild takes its banner title and text as given and joins its messages with " | " after a
  // fixed prefix in the notice.
  rebuilt.finish(JobOutcome::RegistryRebuilt{"R", "T", {"first", "second"}});
  frame(app);
  EXPECT_EQ(app.state.result_banner, (ResultBanner{"R", "T"}));
  EXPECT_EQ(app.state.status_notice, "Foreign merge notice: first | second");

  FakeJob install(app);
  install.finish(installed());
  frame(app);
  EXPECT_FALSE(app.state.status_notice) << "an install without warnings clears the notice";
  EXPECT_TRUE(shows<Screen::Stages>(app)) << "an empty queue only refreshes";

  FakeJob failed(app);
  // A failure only sets the notice; the banner from the install above stays.
  failed.finish(JobOutcome::Failed{"Remove failed: x"});
  frame(app);
  EXPECT_EQ(app.state.status_notice, "Remove failed: x");
  EXPECT_EQ(app.state.result_banner, (ResultBanner{"TITLE", "text"})) << "a failure keeps the banner";

  // With a queued pack and no known build, the mismatch shows "unknown" against the expected build
  // and the queue is emptied.
  app.pack_queue = {pack("q")};
  app.state.game_build.reset();
  FakeJob unverified(app);
  unverified.finish(JobOutcome::GameBuildUnverified{});
  frame(app);
  EXPECT_EQ(app.state.game_build_mismatch, (GameBuildMismatch{"unknown", "26756580"}));
  EXPECT_TRUE(shows<Screen::Stages>(app));
  EXPECT_TRUE(app.pack_queue.empty());
  // With a known build, the mismatch reports that build instead of "unknown".
  app.state.game_build = "123";
  FakeJob unverified_again(app);
  unverified_again.finish(JobOutcome::GameBuildUnverified{});
  frame(app);
  EXPECT_EQ(app.state.game_build_mismatch, (GameBuildMismatch{"123", "26756580"}));

  // This file in the mods folder appears by its file name in the conflict screen, next to the
  // waiting pack and its label from the outcome.
  write_text_file(mods() / "zz_tellune_registry_P.pak", "legacy");
  const auto waiting = pack("w");
  FakeJob legacy(app);
  legacy.finish(JobOutcome::LegacyConflict{waiting, "W (R)"});
  frame(app);
  EXPECT_EQ(app.state.screen,
            Screen(Screen::LegacyConflict{{"zz_tellune_registry_P.pak"}, mods(), waiting, std::string("W (R)")}));
}

// When the journal file still exists after a rejected pack, the journal recovery screen takes the
// place of the rejected-pack screen. The rejection reason moves to the notice, with the pack's
// file name.
TEST_F(FrameUpdate, AFailedInstallThatLeftItsJournalShowsTheRecovery) {
  app = create();
  FakeJob job(app);
  write_text_file(manager().journal_path(), "{}");
  job.finish(JobOutcome::PackRejected{"s.kdxstage", "copy failed", false});
  frame(app);
  EXPECT_TRUE(shows<Screen::JournalRecovery>(app));
  EXPECT_EQ(app.state.status_notice, "Pack s.kdxstage rejected: copy failed") << "the reason stays above the recovery";
}

// start_game between preview and confirm makes the worker refuse the install. The frame shows the
// running game in the notice and its banner, not as a broken pack.
TEST_F(FrameUpdate, AnInstallRefusedBecauseTheGameStartedShowsTheRunningGameNotARejectedPack) {
  app = create();
  app.prepare_pack_preview(pack("s"));
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  app.pack_queue = {pack("t")};
  start_game();
  confirm_preview(app);
  finish_job(app, drawer_);
  EXPECT_TRUE(shows<Screen::Stages>(app));
  EXPECT_TRUE(app.state.game_running) << "the running-game banner is up";
  ASSERT_TRUE(app.state.status_notice);
  // rfind at position 0 checks only that the notice starts with this text.
  EXPECT_EQ(app.state.status_notice->rfind("Install failed: game is currently running (", 0), 0u)
      << *app.state.status_notice;
  EXPECT_TRUE(app.pack_queue.empty()) << "the queued packs would meet the running game too";
  EXPECT_TRUE(app.state.stage_rows.empty());
}

// While a job runs, a frame, start_operation and start_registry_rebuild must leave the whole state
// as it was: no preview, no queued pack, no dialog and no opened file.
TEST_F(FrameUpdate, KeysAndDropsDoNothingWhileAJobRuns) {
  app = create();
  app.prepare_pack_preview(pack("s"));
  const ActionPlan plan = std::get<Screen::ActionPreview>(app.state.screen).plan;
  ASSERT_TRUE(app.install_manager());
  app.state.selected_stage_id = "s";
  FakeJob job(app);
  const AppState before = app.state;
  // One dropped pack and three of the four key flags set; none of them may act while the job runs.
  frame(app, FrameInput{{{pack("t")}}, FrameKeys{true, false, true, true}});
  app.start_operation(plan);
  app.start_registry_rebuild();
  EXPECT_EQ(app.state, before);
  EXPECT_TRUE(app.pack_queue.empty());
  EXPECT_EQ(static_cast<int>(dialog_titles.size()) + opener.opened, 0);
  EXPECT_TRUE(app.job_running()) << "still the same job";
  // Progress sent on the first channel still arrives, which shows the receiver was not replaced.
  job.send(JobMessage::Progress{install_worker_progress("A", {"a", "b", "c"})});
  frame(app);
  EXPECT_EQ(std::get<Screen::Working>(app.state.screen).progress.title, "A") << "the first job's channel is kept";
}

// Escape closes the top layer first, the contact sheet before the About box, and only then leaves
// a screen.
TEST_F(FrameUpdate, EscapeClosesOneThingAtATime) {
  app = create();
  const FrameInput escape = keys({.escape = true});
  app.contact_sheet = ContactSheetView{"stage_s", "S", "caption", SharedBytes({1, 2, 3})};
  app.state.about_open = true;
  frame(app, escape);
  EXPECT_FALSE(app.contact_sheet);
  EXPECT_TRUE(app.state.about_open);
  frame(app, escape);
  EXPECT_FALSE(app.state.about_open);

  // Leaving a preview, broken-pack or conflict screen with Escape also drops the queued packs.
  app.prepare_pack_preview(pack("s"));
  app.pack_queue = {pack("t")};
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  frame(app, escape);
  EXPECT_TRUE(shows<Screen::Stages>(app));
  EXPECT_TRUE(app.pack_queue.empty());

  for (Screen screen : {Screen(Screen::BrokenPack{"x", "y", false}),
                        Screen(Screen::LegacyConflict{{}, mods(), std::nullopt, std::nullopt})}) {
    app.state.screen = screen;
    app.pack_queue = {pack("t")};
    frame(app, escape);
    EXPECT_TRUE(shows<Screen::Stages>(app));
    EXPECT_TRUE(app.pack_queue.empty());
  }

  // The Working and Stages screens have nothing to close, so neither the screen nor the queue
  // changes.
  app.pack_queue = {pack("t")};
  for (Screen screen : {Screen(Screen::Working{registry_rebuild_progress()}), Screen(Screen::Stages{})}) {
    app.state.screen = screen;
    frame(app, escape);
    EXPECT_EQ(app.state.screen, screen) << "nothing to close";
    EXPECT_EQ(app.pack_queue.size(), 1u);
  }
}

// The first dropped pack opens a preview and the rest queue behind it. Later drops append to the
// queue and keep the open preview.
TEST_F(FrameUpdate, DroppedPacksJoinTheQueueBehindAnOpenPreview) {
  app = create();
  const auto s = pack("s");
  const auto t = pack("t");
  const auto u = pack("u");
  frame(app, drop({s, t}));
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  EXPECT_EQ(std::get<Screen::ActionPreview>(app.state.screen).plan.stage_id, "s");
  EXPECT_EQ(app.pack_queue, std::deque<std::filesystem::path>{t});
  frame(app, drop({u}));
  EXPECT_EQ(std::get<Screen::ActionPreview>(app.state.screen).plan.stage_id, "s") << "the open preview stays";
  EXPECT_EQ(app.pack_queue, (std::deque<std::filesystem::path>{t, u}));

  app.close_preview();
  // refresh after start_game lets the state see the running game, so the next drop is ignored.
  start_game();
  app.refresh();
  frame(app, drop({s}));
  EXPECT_TRUE(app.pack_queue.empty()) << "ignored while the game runs";
  stop_game();
  // With no located game and no saved root, refresh leaves game_root empty, and drops are ignored
  // as well.
  app.services.locate_game = [] { return std::optional<GameInstall>(); };
  app.settings.game_root.reset();
  app.refresh();
  ASSERT_FALSE(app.state.game_root);
  frame(app, drop({s}));
  EXPECT_TRUE(app.pack_queue.empty()) << "ignored without a game folder";
}

// open_pack opens a dialog only while the game is stopped. remove_stage acts only with a selected
// stage and opens a Remove preview, and refresh goes back to the stage list.
TEST_F(FrameUpdate, KeysActOnlyWhereTheyApply) {
  app = create();
  frame(app, keys({.open_pack = true}));
  EXPECT_EQ(static_cast<int>(dialog_titles.size()), 1);
  start_game();
  app.refresh();
  frame(app, keys({.open_pack = true}));
  EXPECT_EQ(static_cast<int>(dialog_titles.size()), 1) << "no pack is added while the game runs";
  stop_game();

  // Installing s gives the list a stage that can be selected.
  app.prepare_pack_preview(pack("s"));
  confirm_preview(app);
  finish_job(app, drawer_);
  frame(app, keys({.remove_stage = true}));
  EXPECT_TRUE(shows<Screen::Stages>(app)) << "no stage is selected";
  app.state.selected_stage_id = "s";
  frame(app, keys({.remove_stage = true}));
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  EXPECT_EQ(std::get<Screen::ActionPreview>(app.state.screen).plan.operation, JournalOperation::Remove);
  frame(app, keys({.refresh = true}));
  EXPECT_TRUE(shows<Screen::Stages>(app)) << "F5 refreshes";
}

// With render_only set, a frame draws but reads no channel, applies no input and launches nothing,
// and the dialog calls open nothing either.
TEST_F(FrameUpdate, RenderOnlyTakesNoMessageAndHasNoSideEffect) {
  app = create();
  app.render_only = true;
  int launches = 0;
  app.launch_job = [&launches](std::function<void()>) -> tl::expected<void, std::string> {
    ++launches;
    return {};
  };
  app.state.selected_stage_id = "s";
  write_text_file(manager().journal_path(), "{}");  // a refresh would show the recovery screen
  const AppState before = app.state;
  // Set after the snapshot and cleared before the comparison, so the frame draws the About box
  // while the compared state stays the same.
  app.state.about_open = true;
  const FrameInput everything{{{pack("s")}}, FrameKeys{true, false, true, true}};
  EXPECT_FALSE(frame(app, everything).repaint);
  app.pick_pack_file();
  app.locate_game_folder();
  EXPECT_EQ(static_cast<int>(dialog_titles.size()) + opener.opened + launches, 0);
  EXPECT_TRUE(app.pack_queue.empty());
  ASSERT_TRUE(drawer_.about);
  // In this mode the About box shows %APPDATA% paths rather than the fixture's data folder, which
  // the drawing test checks.
  EXPECT_EQ(drawer_.about->settings_file, "%APPDATA%\\Kestrelon\\settings.json");
  EXPECT_EQ(drawer_.about->logs_folder, "%APPDATA%\\Kestrelon\\logs");
  app.state.about_open = false;
  EXPECT_EQ(app.state, before);

  // A catalog message and a finished job both wait here. Neither is read, so both receivers stay
  // set and no repaint is asked for.
  auto fetch = make_channel<VersionsFetched>();
  fetch.sender.send(VersionsFetched{});
  app.versions_rx = std::move(fetch.receiver);
  FakeJob job(app);
  job.finish(installed());
  const FrameResult result = frame(app, everything);
  EXPECT_TRUE(app.job_running()) << "the outcome stays unread";
  EXPECT_TRUE(app.versions_rx) << "the catalog message stays unread";
  EXPECT_FALSE(result.repaint || result.repaint_now);
}

TEST_F(FrameUpdate, TheDrawingStepsComeInOrderAndTheFooterGetsASharedCopy) {
  app = create();
  frame(app);
  // The first frame starts with the theme step, and the second frame below has none.
  EXPECT_EQ(drawer_.steps, (std::vector<std::string>{"theme", "top", "folder", "rail", "central"}));
  drawer_.steps.clear();

  app.prepare_pack_preview(pack("s", [](test::TestPack& p) { p.add_art_approval(); }));
  ASSERT_TRUE(shows<Screen::ActionPreview>(app));
  app.state.about_open = true;
  app.contact_sheet = ContactSheetView{"stage_s", "S", "c", SharedBytes({1, 2, 3})};
  drawer_.close_contact_sheet = true;
  frame(app);
  // While a preview shows, the footer comes before central, and the About box and contact-sheet
  // modals are drawn last.
  EXPECT_EQ(drawer_.steps,
            (std::vector<std::string>{"top", "folder", "rail", "footer", "central", "about", "contact"}));
  const ActionPlan& shown = std::get<Screen::ActionPreview>(app.state.screen).plan;
  ASSERT_TRUE(drawer_.footer_plan);
  EXPECT_EQ(*drawer_.footer_plan, shown);
  ASSERT_TRUE(shown.contact_sheet_jpeg);
  // Equal data pointers show that the footer's plan shares the screen plan's image buffer.
  EXPECT_EQ(drawer_.footer_plan->contact_sheet_jpeg->data(), shown.contact_sheet_jpeg->data())
      << "the image is shared, not copied";
  EXPECT_FALSE(drawer_.contact_texture) << "three bytes are no image";
  EXPECT_FALSE(app.contact_sheet) << "the modal's close flag closed it";
  // Outside render-only mode the About box shows the fixture's actual settings and logs paths.
  EXPECT_EQ(drawer_.about->settings_file, (data() / "settings.json").string());
  EXPECT_EQ(drawer_.about->logs_folder, (data() / "logs").string());
}

// With no uploader, the frame leaves both textures empty and tries again next frame. Once the
// uploader is set, two frames upload each image only once: the QR image with nearest filtering and
// the icon with linear.
TEST_F(FrameUpdate, TheTwoEmbeddedImagesAreUploadedOnce) {
  app = create();
  app.services.textures = nullptr;
  frame(app);
  EXPECT_FALSE(app.qr_texture) << "no uploader yet: tried again next frame";
  app.services.textures = &textures;
  frame(app);
  frame(app);
  EXPECT_EQ(textures.uploaded, (std::vector<std::string>{"kdx_tipjar_qr", "kdx_manager_app_icon"}));
  EXPECT_EQ(textures.filters, (std::vector<TextureFilter>{TextureFilter::Nearest, TextureFilter::Linear}));
  ASSERT_TRUE(app.qr_texture && app.icon_texture);
  EXPECT_EQ(app.qr_texture->width, 264u);
  EXPECT_EQ(app.icon_texture->width, 256u);
  EXPECT_EQ(app.icon_texture->height, 256u);
}

TEST_F(FrameUpdate, TheCatalogMessageMatchesTheRowsOnce) {
  app = create();
  auto early = make_channel<VersionsFetched>();
  early.sender.send(VersionsFetched{});
  app.versions_rx = std::move(early.receiver);
  // The catalog message is read once and its receiver dropped, and the frame repaints even with no
  // rows.
  EXPECT_TRUE(frame(app).repaint) << "a repaint even before any row exists";
  EXPECT_FALSE(app.versions_rx);

  app.prepare_pack_preview(pack("s"));
  confirm_preview(app);
  finish_job(app, drawer_);
  ASSERT_EQ(app.state.stage_rows.size(), 1u);
  app.state.stage_rows[0].update_text = "stale";
  // The versions file under trust fills the row's update text as the label followed by the build
  // in parentheses, replacing the stale text.
  write_text_file(data() / "trust" / "versions.json",
                  R"({"stages": {"s": {"latest_build": "b9-20270101-0000", "label": "2.0"}}})");
  auto fetched = make_channel<VersionsFetched>();
  fetched.sender.send(VersionsFetched{});
  app.versions_rx = std::move(fetched.receiver);
  EXPECT_TRUE(frame(app).repaint);
  EXPECT_EQ(app.state.stage_rows[0].update_text, "2.0 (b9-20270101-0000)");

  auto gone = make_channel<VersionsFetched>();
  // An open channel with nothing sent keeps the receiver and asks for no repaint.
  app.versions_rx = std::move(gone.receiver);
  EXPECT_FALSE(frame(app).repaint);
  EXPECT_TRUE(app.versions_rx) << "nothing yet";
  { auto closing = std::move(gone.sender); }
  EXPECT_FALSE(frame(app).repaint);
  EXPECT_FALSE(app.versions_rx) << "a thread gone without its message ends the wait";
}

}  // namespace
}  // namespace kdx
