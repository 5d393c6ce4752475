/*
 * Tests how ManagerApp's starters decide whether an install, removal or registry rebuild actually
 * launches a worker. Each test builds an app through the fixture's create(), hands start_operation
 * an ActionPlan made by install_plan, then checks job_running(), the screen and the banner or
 * notice. finish_job drives a running job to its end through the recording drawer. A refused start
 * leaves the app on the Stages screen with no job. launch_job can be replaced, either to run the
 * work on the test's own thread or to make the thread start fail.
 */
#include <gtest/gtest.h>

#include "app/jobs/working_texts.hpp"
#include "app_fixture.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

// Combines a gtest fixture with AppFixture; one drawer_ serves every finish_job and update call of
// a test.
class JobStarters : public ::testing::Test, protected test::AppFixture {
 protected:
  // What the action preview of a pack of stage `stage_id` hands the starter.
  ActionPlan install_plan(const std::string& stage_id, bool consent) {
    ActionPlan plan;
    plan.stage_name = "Test Stage";
    plan.rally_name = "Test Rally";
    plan.stage_id = stage_id;
    // pack_path is optional; one test resets it to check that a plan without a pack is refused.
    plan.pack_path = pack(stage_id);
    // With no signature_status set the plan counts as unverified, so this flag alone decides
    // whether the install may start.
    plan.unverified_consent = consent;
    return plan;
  }
  test::RecordingDrawer drawer_;
};

TEST_F(JobStarters, AnUnverifiedInstallStartsOnlyWithConsent) {
  ManagerApp app = create();
  // Neither consent nor verification: nothing starts and the screen stays on Stages.
  app.start_operation(install_plan("s", false));
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));

  ActionPlan verified = install_plan("s", false);
  // A CatalogVerified status starts the job even though unverified_consent is false.
  verified.signature_status = CatalogVerified{};
  app.start_operation(verified);
  EXPECT_TRUE(app.job_running()) << "a verified pack needs no consent";
  // Drives the job to its end before the next start_operation.
  finish_job(app, drawer_);

  app.start_operation(install_plan("s", true));
  EXPECT_TRUE(app.job_running());
  finish_job(app, drawer_);
  // A finished install leaves a result banner set.
  EXPECT_TRUE(app.state.result_banner);
}

TEST_F(JobStarters, NothingStartsWithoutWhatTheJobNeeds) {
  ManagerApp app = create();
  ActionPlan no_pack = install_plan("s", true);
  // Consent is given, but a plan without a pack path is still refused.
  no_pack.pack_path.reset();
  app.start_operation(no_pack);
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));

  // With no game root, both the install and the rebuild are refused.
  app.state.game_root.reset();
  app.start_operation(install_plan("s", true));
  app.start_registry_rebuild();
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
}

TEST_F(JobStarters, UndecidedForeignRegistriesAskBeforeAnInstall) {
  // A .utoc in ~mods whose text names DT_Tracks and DT_Locations; create() then lists it as an
  // undecided foreign item.
  test::write_text_file(g.mods / "OtherRegistry_P.utoc", "DT_Tracks DT_Locations");
  ManagerApp app = create();
  ASSERT_FALSE(collect_undecided_foreign_items(app.state.foreign_items).empty());
  ActionPlan plan = install_plan("s", true);
  // The screen starts on ActionPreview so the test can see the refusal move it back to Stages.
  app.state.screen = Screen::ActionPreview{plan};
  app.start_operation(plan);
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  // The prompt carries the undecided item's name and the plan's pack path.
  EXPECT_EQ(app.state.foreign_prompt, (ForeignPrompt{{"OtherRegistry_P"}, plan.pack_path}));
}

TEST_F(JobStarters, RemovalAndRebuildShowTheirWorkingTextsUntilTheyFinish) {
  ManagerApp app = create();
  // Installs first so that there is a stage "s" to remove.
  app.start_operation(install_plan("s", true));
  finish_job(app, drawer_);

  ActionPlan removal;
  removal.operation = JournalOperation::Remove;
  removal.stage_id = "s";
  removal.stage_name = "Test Stage";
  removal.unverified_consent = true;
  // The work runs inside start_operation, so the job has already ended when that call returns; the
  // screen still shows the Working texts until update reads the queued messages.
  app.launch_job = [](std::function<void()> work) -> tl::expected<void, std::string> {
    work();  // on this thread: every message waits for the next frame
    return {};
  };
  app.start_operation(removal);
  EXPECT_EQ(app.state.screen, Screen(Screen::Working{removal_progress("Test Stage")}));
  // An update with no input drains the queued messages, which ends the job and sets the banner.
  app.update({}, drawer_);
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.result_banner->text, "Removed Test Stage cleanly from ~mods.");

  app.start_registry_rebuild();
  EXPECT_EQ(app.state.screen, Screen(Screen::Working{registry_rebuild_progress()}));
  app.update({}, drawer_);
  // Zero stages, because "s" was removed just before.
  EXPECT_EQ(app.state.result_banner->text, "0 KDX stage(s) merged into zz_kdx_registry_P.");
}

TEST_F(JobStarters, AThreadThatCannotStartIsANoticeNotACrash) {
  ManagerApp app = create();
  int launches = 0;
  // A launcher that always fails and counts its calls.
  app.launch_job = [&launches](std::function<void()>) -> tl::expected<void, std::string> {
    ++launches;
    return tl::unexpected(std::string("Resource temporarily unavailable"));
  };
  ActionPlan plan = install_plan("s", true);
  app.state.screen = Screen::ActionPreview{plan};
  app.start_operation(plan);
  // The install tries exactly one launch.
  EXPECT_EQ(launches, 1);
  EXPECT_FALSE(app.job_running());
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  // The notice text is fixed; the launcher's own error text does not appear in it.
  EXPECT_EQ(app.state.status_notice, "failed to spawn thread");
  // The rebuild goes through the same failing launcher and leaves no job running.
  app.start_registry_rebuild();
  EXPECT_FALSE(app.job_running());
  // The work never ran, so the install wrote no container file.
  EXPECT_FALSE(std::filesystem::exists(g.mods / "zz_kdx_r_s_P.ucas"));
}

}  // namespace
}  // namespace kdx
