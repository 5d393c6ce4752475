/*
 * Checks ManagerApp start-up through the fixture's create(). The tests cover the order of queued
 * packs, the conditions that block queueing, a failed self-check, a fetch thread that cannot
 * start, settings files that cannot be used, the clearing of earlier runs' leftovers, a catalog
 * fetch that must not block the start, and the recovery of an install killed halfway. The Start
 * fixture adds a program folder for folder packs and a recording drawer for update calls. On POSIX
 * a forked child kills itself during an install, and the next start in the parent must offer
 * recovery and roll back to the snapshot taken beforehand.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/silent_server.hpp"
#endif

#include <chrono>
#include <set>
#include <thread>

#include "app_fixture.hpp"
#include "base/path_text.hpp"
#include "support/file_faults.hpp"
#include "support/crash_harness.hpp"
#include "support/files.hpp"
#include "support/links.hpp"

namespace kdx {
namespace {

using test::write_text_file;
using Queue = std::deque<std::filesystem::path>;

class Start : public ::testing::Test, protected test::AppFixture {
 protected:
  // Created up front because from_program_folder points StartOptions at this folder to read folder
  // packs from it.
  Start() { std::filesystem::create_directories(program_); }
  StartOptions from_program_folder() {
    StartOptions start = options();
    start.program_folder = program_;
    return start;
  }
  // Gives "<no preview>" when the screen is not an ActionPreview, so a failed comparison still
  // prints readable text.
  std::string planned_stage(const ManagerApp& app) {
    const auto* preview = std::get_if<Screen::ActionPreview>(&app.state.screen);
    return preview ? preview->plan.stage_id : "<no preview>";
  }
  test::TempDir program_dir_;
  std::filesystem::path program_ = program_dir_ / "program";
  test::RecordingDrawer drawer_;
};

TEST_F(Start, CommandLinePacksComeFirstThenFolderPacksInNameOrder) {
  test::write_valid_pack(program_ / "b.kdxstage", std::nullopt, "r", "b");
  test::write_valid_pack(program_ / "A.kdxstage", std::nullopt, "r", "a");
  const auto given = pack("given");
  // "-x.kdxstage" counts as an option and is ignored. `given`, passed twice, opens the preview, so
  // it is not in pack_queue. The queue holds the folder packs in name order: A, then b.
  app = create({"kestrelon", "-x.kdxstage", given.string(), given.string()}, from_program_folder());
  EXPECT_EQ(planned_stage(app), "given");
  EXPECT_EQ(app.pack_queue, (Queue{program_ / "A.kdxstage", program_ / "b.kdxstage"}));
  EXPECT_TRUE(app.versions_rx) << "the catalog fetch runs";
}

TEST_F(Start, NothingIsQueuedUnlessTheStageListCanTakeIt) {
  const auto given = pack("s");
  // Each case sets up one condition, starts, checks that nothing was queued or previewed, and then
  // undoes it. The final plain start must preview "s", which shows every undo worked.
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> undo;
  } cases[] = {
      {"game running", [&] { start_game(); }, [&] { stop_game(); }},
      {"journal pending", [&] { write_text_file(manager().journal_path(), "{}"); }, [&] { std::filesystem::remove(manager().journal_path()); }},
      {"competing registry", [&] { write_text_file(mods() / "OtherRegistry_P.utoc", "DT_Tracks DT_Locations"); },
       [&] { std::filesystem::remove(mods() / "OtherRegistry_P.utoc"); }},
      {"no game", [&] { app.services.locate_game = [] { return std::optional<GameInstall>(); }; },
       [&, located = app.services.locate_game] { app.services.locate_game = located; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    app = create({"kestrelon", given.string()});
    EXPECT_TRUE(app.pack_queue.empty());
    EXPECT_FALSE(std::holds_alternative<Screen::ActionPreview>(app.state.screen));
    c.undo();
    // Removes the settings that this start wrote, so the next case starts from the same state.
    std::filesystem::remove(data() / "settings.json");
  }
  app = create({"kestrelon", given.string()});
  EXPECT_EQ(planned_stage(app), "s");
}

TEST_F(Start, AFailedSelfCheckShowsOnlyItsScreen) {
  StartOptions start = options();
  start.self_check = tl::unexpected(std::string("embedded asset icon.png does not match its build digest"));
  int launches = 0;
  // Counts launches, which lets the test show the self-check failure starts no job at all.
  start.launch_job = [&launches](std::function<void()>) -> tl::expected<void, std::string> {
    ++launches;
    return {};
  };
  app = create({"kestrelon", pack("s").string()}, std::move(start));
  const Screen failed = Screen::IntegrityCheckFailed{"embedded asset icon.png does not match its build digest"};
  EXPECT_EQ(app.state.screen, failed);
  EXPECT_EQ(launches, 0) << "no download";
  EXPECT_FALSE(app.versions_rx);
  EXPECT_FALSE(app.state.game_root) << "no refresh";
  EXPECT_TRUE(app.pack_queue.empty());
  // Tries both the F5 key through update and a direct refresh call.
  app.update(FrameInput{{}, FrameKeys{.refresh = true}}, drawer_);
  app.refresh();
  EXPECT_EQ(app.state.screen, failed) << "refresh and F5 never replace it";
  // No settings file is written after a failed self-check.
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));
}

TEST_F(Start, AFetchThreadThatCannotStartFailsTheStart) {
  StartOptions start = options();
  // The job runner's own message is replaced by the fixed error that create returns.
  start.launch_job = [](std::function<void()>) -> tl::expected<void, std::string> {
    return tl::unexpected(std::string("Resource temporarily unavailable"));
  };
  auto refused = ManagerApp::create(std::vector<std::string>{"kestrelon"}, app.services, std::move(start));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "failed to spawn thread");
}

TEST_F(Start, ASettingsFileThatCannotBeUsedIsNamedOnTheStageList) {
  // The file is refused as settings, and the notice must name it.
  write_text_file(data() / "settings.json", "\xEF\xBB\xBF{}");
  app = create();
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_NE(app.state.status_notice->find("settings.json"), std::string::npos) << *app.state.status_notice;
}

// The player's own choices in a file that cannot be read as it stands: one member given twice.
constexpr std::string_view kUnusableSettings =
    R"({"included_foreign_stems": ["pakchunk99-Other_P"], "versions_url": "/srv/v.json", "versions_url": null})";

// The files of the data folder whose names start with "settings".
std::set<std::string> settings_files(const std::filesystem::path& data) {
  // Directories count as well, and the set keeps the names sorted.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    if (entry.path().filename().string().starts_with("settings")) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(Start, AnUnusableSettingsFileIsKeptBeforeTheFirstRefreshSaves) {
  write_text_file(data() / "settings.json", kUnusableSettings);
  app = create();
  EXPECT_EQ(load_settings_file(data() / "settings.json").settings.game_root, game_root())
      << "the first refresh stored the game folder";
  const auto names = settings_files(data());
  ASSERT_EQ(names.size(), 2u);
  // "settings.json" sorts first because 'j' comes before 'u', so the kept copy is the last name.
  const std::filesystem::path kept = data() / *names.rbegin();  // "settings.unusable-..." sorts last
  EXPECT_EQ(test::read_text_file(kept), kUnusableSettings);
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_NE(app.state.status_notice->find("kept as " + path_to_utf8(kept)), std::string::npos)
      << *app.state.status_notice;
}

TEST_F(Start, AnUnusableSettingsFileThatCannotBeMovedAsideIsNeverSavedOver) {
  write_text_file(data() / "settings.json", kUnusableSettings);
  // Makes the no-replace rename of settings.json fail, so the unusable file cannot be moved aside.
  // The app then keeps changes only in memory, and the file keeps its old bytes.
  test::FailingFileOps cannot_move(FileOpKind::RenameNoReplace, "settings.json");
  app.services.install.file_ops = &cannot_move;
  app = create();
  ASSERT_EQ(app.settings.game_root, game_root()) << "the first refresh chose the game folder";
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_NE(app.state.status_notice->find("no change to them is saved"), std::string::npos) << *app.state.status_notice;
  app.apply_foreign_pack_clicks({ForeignIncludeChange{"pakchunk99-Mine_P", true}, std::nullopt});
  EXPECT_EQ(app.settings.included_foreign_stems, std::vector<std::string>{"pakchunk99-Mine_P"}) << "kept in memory";
  EXPECT_EQ(test::read_text_file(data() / "settings.json"), kUnusableSettings);
  EXPECT_EQ(settings_files(data()), std::set<std::string>{"settings.json"});
  // app.services points at a local that is about to go out of scope, so the real file operations
  // are put back first.
  app.services.install.file_ops = &real_file_ops();
}

TEST_F(Start, AFolderInPlaceOfTheSettingsFileGathersNoTemporaries) {
  std::filesystem::create_directories(data() / "settings.json" / "inside");
  // Two starts in a row must each leave only the folder itself, with no leftover temporary files
  // beside it, and its contents untouched.
  for (int start = 0; start < 2; ++start) app = create();
  EXPECT_EQ(app.settings.game_root, game_root()) << "the first refresh chose the game folder";
  EXPECT_EQ(settings_files(data()), std::set<std::string>{"settings.json"});
  EXPECT_TRUE(std::filesystem::is_directory(data() / "settings.json" / "inside"));
}

// A start clears what failed or interrupted operations of earlier runs left in the data folder:
// the staging folder and the journal's temporaries. A pending journal may still need them, and an
// instance at work (holding the data folder's lock) owns them: then nothing goes.
TEST_F(Start, ClearsTheLeftoversOfEarlierRunsOnlyWhenNothingNeedsThem) {
  const auto staging = data() / "staging";
  // The name is the journal's temporary form, with a stamp and a counter after "kdx_tmp_".
  // other_file lacks the stamp and must survive.
  const auto journal_temp = data() / "journal.json.kdx_tmp_1765000000000000000_1";
  const auto other_file = data() / "journal.json.kdx_tmp_notes";  // no stamp: not the journal's
  test::TempDir elsewhere;
  const struct {
    const char* what;
    bool journal_pending;
    bool locked_elsewhere;
    bool staging_is_link;
    bool cleared;
  } cases[] = {
      {"nothing needs them", false, false, false, true},
      {"a journal is pending", true, false, false, false},
      {"another instance holds the lock", false, true, false, false},
      {"the staging folder is a link", false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.staging_is_link) {
      write_text_file(elsewhere / "keep.pak", "not the data folder's");
      // If the system refuses to make links, this case is skipped.
      if (!test::make_symlink(elsewhere.path(), staging)) continue;
    } else {
      write_text_file(staging / "half" / "r.pak", "half a rebuild");
    }
    write_text_file(journal_temp, "");
    write_text_file(other_file, "notes");
    if (c.journal_pending) write_text_file(manager().journal_path(), "{}");
    std::optional<CoreResult<FileLock>> other_instance;
    // The optional keeps the other lock held while create runs; reset releases it at the end of
    // the loop.
    if (c.locked_elsewhere) other_instance.emplace(manager().lock_data_folder());

    app = create();
    // symlink_status looks at the link itself, so a staging link that was left in place still
    // counts as existing.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(staging)), !c.cleared);
    EXPECT_EQ(std::filesystem::exists(journal_temp), !c.cleared);
    EXPECT_EQ(test::read_text_file(other_file), "notes");
    if (c.staging_is_link) {
      // Clearing a linked staging folder must not reach into its target.
      EXPECT_EQ(test::read_text_file(elsewhere / "keep.pak"), "not the data folder's");
    }
    if (c.journal_pending) {
      EXPECT_EQ(test::read_text_file(manager().journal_path()), "{}");
    }

    // Releases the lock and removes the journal and staging, so the next case starts clean.
    other_instance.reset();
    std::filesystem::remove(manager().journal_path());
    std::filesystem::remove_all(staging);
  }
}

#ifndef _WIN32  // a POSIX socket server and a forked child that kills itself
TEST_F(Start, CreateReturnsAtOnceWhileTheCatalogHostDoesNotAnswer) {
  test::SilentServer server;
  AppServices silent = app.services;
  // Points the catalog fetch at a server that never answers, with one-minute timeouts, so only a
  // start that does not wait can finish in under 30 seconds.
  silent.trust_source.https.port = server.port();
  silent.trust_source.https.connect_timeout = std::chrono::seconds(60);
  silent.trust_source.https.idle_timeout = std::chrono::seconds(60);
  const auto before = std::chrono::steady_clock::now();
  auto started = ManagerApp::create(std::vector<std::string>{"kestrelon"}, std::move(silent), options());
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(started);
  // The download waits a minute; a start that waited for it would take that long, while a busy
  // machine under the sanitizers can take more than a second for the start itself.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(started->state.screen));

  started->update({}, drawer_);
  EXPECT_TRUE(started->versions_rx) << "the download is still waiting";
  server.close();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // After the server closes, update is called every 5 ms, for up to a minute, until the fetch has
  // reported its end and versions_rx is cleared.
  while (started->versions_rx && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    started->update({}, drawer_);
  }
  EXPECT_FALSE(started->versions_rx) << "the fetch thread reported its end";
}

// Kills its own process at the first file that an install swaps into ~mods, when the journal
// already describes the transaction.
class KillAtSwap : public FileOps {
 public:
  // Stores the ~mods folder that the kill is tied to.
  explicit KillAtSwap(std::filesystem::path mods) : mods_(std::move(mods)) {}

 protected:
  // Runs before each file operation. Only a rename into the ~mods folder kills the process; every
  // other operation goes ahead with no error.
  std::error_code before(FileOpKind kind, const std::filesystem::path&, const std::filesystem::path& to) override {
    if (kind == FileOpKind::Rename && to.parent_path() == mods_) ::raise(SIGKILL);
    return {};
  }
  bool flushes_to_disk() const override { return false; }

 private:
  std::filesystem::path mods_;
};

TEST_F(Start, AnInstallKilledMidwayIsRecoveredByTheNextStart) {
  {
    // Installs "s" once through preview, confirm and job, so that a later update has something to
    // replace.
    app = create();
    app.prepare_pack_preview(pack("s"));
    confirm_preview(app);
    finish_job(app, drawer_);
    ASSERT_EQ(app.state.stage_rows.size(), 1u);
  }
  // The update differs from the first install only in its build number, 9.
  const auto update = pack("s", [](test::TestPack& p) {
    p.edit_manifest = [](StageManifest& m) { m.build_number.number = 9; };
  });
  const std::vector<std::filesystem::path> roots = {mods(), manager().cards_dir()};
  // Snapshots ~mods and the cards folder, ignoring journal temporaries. After recovery the trees
  // must match this snapshot again.
  const auto before = test::snapshot_trees(roots, test::is_journal_temporary);

  // Only the calling thread survives a fork, so the app's threads are joined first.
  join_threads();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KillAtSwap killing(mods());
    AppServices dying = app.services;
    dying.install.file_ops = &killing;
    // The child starts with the update on its command line, expects its preview, confirms it, and
    // pumps update for up to 60,000 ms. Exit code 2 or 3 marks a run that never reached the kill.
    auto dying_app = ManagerApp::create(std::vector<std::string>{"kestrelon", update.string()}, dying, options());
    if (!dying_app || !std::holds_alternative<Screen::ActionPreview>(dying_app->state.screen)) ::_exit(2);
    confirm_preview(*dying_app);
    test::RecordingDrawer drawer;
    for (int i = 0; i < 60000 && dying_app->job_running(); ++i) {
      dying_app->update({}, drawer);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(3);  // the install finished without reaching its swap
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Only death by SIGKILL counts, and the journal must remain on disk for the next start.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(manager().journal_path()));

  // A start with a pending journal shows the recovery screen for "s"'s update and queues nothing.
  app = create({"kestrelon", update.string()});
  ASSERT_TRUE(std::holds_alternative<Screen::JournalRecovery>(app.state.screen));
  const auto& recovery = std::get<Screen::JournalRecovery>(app.state.screen);
  EXPECT_EQ(recovery.stage_id, "s");
  EXPECT_EQ(recovery.operation_text, "Update");
  EXPECT_TRUE(app.pack_queue.empty()) << "no pack is queued over a pending journal";

  auto context = app.install_manager();
  ASSERT_TRUE(context);
  // Recovery followed by refresh returns to the stage list. The files match the snapshot, and the
  // row shows the earlier install's build text, not the update's.
  auto report = context->recover_pending_journal();
  ASSERT_TRUE(report) << report.error().message();
  app.refresh();
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen));
  EXPECT_EQ(test::snapshot_trees(roots, test::is_journal_temporary), before);
  ASSERT_EQ(app.state.stage_rows.size(), 1u);
  EXPECT_EQ(app.state.stage_rows[0].build_number, "b3-20261201-2015");
}
#endif

}  // namespace
}  // namespace kdx
