#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app_fixture.hpp"
#include "support/crash_harness.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

using test::write_text_file;
using Queue = std::deque<std::filesystem::path>;

class Start : public ::testing::Test, protected test::AppFixture {
 protected:
  Start() { std::filesystem::create_directories(program_); }
  StartOptions from_program_folder() {
    StartOptions start = options();
    start.program_folder = program_;
    return start;
  }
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
  ManagerApp app = create({"kestrelon", "-x.kdxstage", given.string(), given.string()}, from_program_folder());
  EXPECT_EQ(planned_stage(app), "given");
  EXPECT_EQ(app.pack_queue, (Queue{program_ / "A.kdxstage", program_ / "b.kdxstage"}));
  EXPECT_TRUE(app.versions_rx) << "the catalog fetch runs";
}

TEST_F(Start, NothingIsQueuedUnlessTheStageListCanTakeIt) {
  const auto given = pack("s");
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> undo;
  } cases[] = {
      {"game running", [&] { running = "acr.exe"; }, [&] { running.reset(); }},
      {"journal pending", [&] { write_text_file(g.journal, "{}"); }, [&] { std::filesystem::remove(g.journal); }},
      {"competing registry", [&] { write_text_file(g.mods / "OtherRegistry_P.utoc", "DT_Tracks DT_Locations"); },
       [&] { std::filesystem::remove(g.mods / "OtherRegistry_P.utoc"); }},
      {"no game", [&] { game_found = false; }, [&] { game_found = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ManagerApp app = create({"kestrelon", given.string()});
    EXPECT_TRUE(app.pack_queue.empty());
    EXPECT_FALSE(std::holds_alternative<Screen::ActionPreview>(app.state.screen));
    c.undo();
    std::filesystem::remove(g.data / "settings.json");
  }
  ManagerApp app = create({"kestrelon", given.string()});
  EXPECT_EQ(planned_stage(app), "s");
}

TEST_F(Start, AFailedSelfCheckShowsOnlyItsScreen) {
  StartOptions start = options();
  start.self_check = tl::unexpected(std::string("embedded asset icon.png does not match its build digest"));
  int launches = 0;
  start.launch_job = [&launches](std::function<void()>) -> tl::expected<void, std::string> {
    ++launches;
    return {};
  };
  ManagerApp app = create({"kestrelon", pack("s").string()}, std::move(start));
  const Screen failed = Screen::IntegrityCheckFailed{"embedded asset icon.png does not match its build digest"};
  EXPECT_EQ(app.state.screen, failed);
  EXPECT_EQ(launches, 0) << "no download";
  EXPECT_FALSE(app.versions_rx);
  EXPECT_FALSE(app.state.game_root) << "no refresh";
  EXPECT_TRUE(app.pack_queue.empty());
  app.update(FrameInput{{}, FrameKeys{.refresh = true}}, drawer_);
  app.refresh();
  EXPECT_EQ(app.state.screen, failed) << "refresh and F5 never replace it";
  EXPECT_FALSE(std::filesystem::exists(g.data / "settings.json"));
}

TEST_F(Start, AFetchThreadThatCannotStartFailsTheStart) {
  StartOptions start = options();
  start.launch_job = [](std::function<void()>) -> tl::expected<void, std::string> {
    return tl::unexpected(std::string("Resource temporarily unavailable"));
  };
  auto app = ManagerApp::create(std::vector<std::string>{"kestrelon"}, services(), std::move(start));
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "failed to spawn thread");
}

TEST_F(Start, ASettingsFileThatCannotBeUsedIsNamedOnTheStageList) {
  write_text_file(g.data / "settings.json", "\xEF\xBB\xBF{}");
  ManagerApp app = create();
  ASSERT_TRUE(app.state.status_notice);
  EXPECT_NE(app.state.status_notice->find("settings.json"), std::string::npos) << *app.state.status_notice;
}

// A server that takes connections and never answers: a download from it waits until its time-out.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(); }
  // Closing resets the waiting connections, so a download ends at once.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(Start, CreateReturnsAtOnceWhileTheCatalogHostDoesNotAnswer) {
  SilentServer server;
  AppServices silent = services();
  silent.trust_source.https.port = server.port();
  silent.trust_source.https.connect_timeout = std::chrono::seconds(60);
  silent.trust_source.https.idle_timeout = std::chrono::seconds(60);
  const auto started = std::chrono::steady_clock::now();
  auto app = ManagerApp::create(std::vector<std::string>{"kestrelon"}, std::move(silent), options());
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(app);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app->state.screen));

  app->update({}, drawer_);
  EXPECT_TRUE(app->versions_rx) << "the download is still waiting";
  server.close();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app->versions_rx && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->update({}, drawer_);
  }
  EXPECT_FALSE(app->versions_rx) << "the fetch thread reported its end";
}

// Kills its own process at the first file that an install swaps into ~mods, when the journal
// already describes the transaction.
class KillAtSwap : public FileOps {
 public:
  explicit KillAtSwap(std::filesystem::path mods) : mods_(std::move(mods)) {}

 protected:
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
    ManagerApp app = create();
    app.prepare_pack_preview(pack("s"));
    ActionPlan plan = std::get<Screen::ActionPreview>(app.state.screen).plan;
    plan.unverified_consent = true;
    app.start_operation(plan);
    finish_job(app, drawer_);
    ASSERT_EQ(app.state.stage_rows.size(), 1u);
  }
  const auto update = pack("s", [](test::TestPack& p) {
    p.edit_manifest = [](StageManifest& m) { m.build_number.number = 9; };
  });
  const std::vector<std::filesystem::path> roots = {g.mods, g.manager.cards_dir()};
  const auto before = test::snapshot_trees(roots, test::is_journal_temporary);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KillAtSwap killing(g.mods);
    AppServices dying = services();
    dying.install.file_ops = &killing;
    auto app = ManagerApp::create(std::vector<std::string>{"kestrelon", update.string()}, dying, options());
    if (!app || !std::holds_alternative<Screen::ActionPreview>(app->state.screen)) ::_exit(2);
    ActionPlan plan = std::get<Screen::ActionPreview>(app->state.screen).plan;
    plan.unverified_consent = true;
    app->start_operation(plan);
    test::RecordingDrawer drawer;
    for (int i = 0; i < 60000 && app->job_running(); ++i) {
      app->update({}, drawer);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(3);  // the install finished without reaching its swap
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(g.journal));

  ManagerApp app = create({"kestrelon", update.string()});
  ASSERT_TRUE(std::holds_alternative<Screen::JournalRecovery>(app.state.screen));
  const auto& recovery = std::get<Screen::JournalRecovery>(app.state.screen);
  EXPECT_EQ(recovery.stage_id, "s");
  EXPECT_EQ(recovery.operation_text, "Update");
  EXPECT_TRUE(app.pack_queue.empty()) << "no pack is queued over a pending journal";

  auto manager = app.install_manager();
  ASSERT_TRUE(manager);
  auto report = manager->recover_pending_journal();
  ASSERT_TRUE(report) << report.error().message();
  app.refresh();
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen));
  EXPECT_EQ(test::snapshot_trees(roots, test::is_journal_temporary), before);
  ASSERT_EQ(app.state.stage_rows.size(), 1u);
  EXPECT_EQ(app.state.stage_rows[0].build_number, "b3-20261201-2015");
}

}  // namespace
}  // namespace kdx
