/*
 * Tests the worker bodies install_job, remove_job and rebuild_registry_job, and the free functions
 * that turn their results into JobOutcome values, banner texts and working texts. The Workers
 * fixture runs each job directly on the test thread with a fresh channel, then drain collects
 * every message once the job has returned and its sender is gone. InstallServices are overridden
 * so the test controls the running-game check, the free space and the container build, and a
 * HookFileOps can make chosen deletions fail. An install sends one Progress and then a Finished; a
 * removal or a rebuild sends only a Finished. The free-function tests pin how errors are classed,
 * how pack names and versions are shown, and which texts the working screen gets.
 */
#include "app/jobs/workers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "../joined_threads.hpp"
#include "app/jobs/job_launcher.hpp"
#include "app/jobs/job_outcomes.hpp"
#include "app/jobs/working_texts.hpp"
#include "app/rejected_pack.hpp"
#include "base/path_text.hpp"
#include "support/file_faults.hpp"
#include "support/files.hpp"
#include "support/game_folders.hpp"
#include "support/pack_builder.hpp"
#include "support/stand_in_registry.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using test::write_text_file;
using Messages = std::vector<JobMessage>;

// The titles expected in the Installed and RegistryRebuilt outcomes.
const char* kInstalledTitle = "INSTALLED & REGISTERED \u2014 Safe to launch Assetto Corsa Rally!";
const char* kRebuiltTitle = "REGISTRY REBUILT \u2014 Safe to launch Assetto Corsa Rally!";

// Every message of a channel, in order, once its sending end is gone.
Messages drain(Receiver<JobMessage>& receiver) {
  Messages messages;
  // Any poll that is not a message ends the loop. The job already ran to its end, so that poll
  // should be ChannelClosed; an empty poll is reported as a failure.
  for (;;) {
    auto polled = receiver.try_receive();
    if (auto* message = std::get_if<JobMessage>(&polled)) {
      messages.push_back(std::move(*message));
      continue;
    }
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(polled)) << "the worker has ended, so its channel is closed";
    return messages;
  }
}

// Wraps an outcome in a Finished message so whole messages can be compared.
JobMessage finished(JobOutcome outcome) { return JobMessage::Finished{std::move(outcome)}; }

// The worker bodies on a temporary game folder, with the stand-in container builder and the
// running check and free space in the test's hands.
class Workers : public ::testing::Test {
 protected:
  // Starts from the default services and overrides only what the tests must control.
  Workers() {
    services_ = default_install_services();
    // While running_ holds a process name, every job fails with the game-running error; the lambda
    // captures this.
    services_.game_running = [this] { return running_; };
    // Reports 1 << 40 bytes (1 TiB) free, so the disk-space check never refuses.
    services_.free_space = [](const std::filesystem::path&) -> CoreResult<std::uint64_t> { return 1ull << 40; };
    services_.build_container = test::stand_in_container_builder();
    // Makes the manager consult game_running, so that setting running_ has an effect.
    g_.manager.check_game_running = true;
  }

  std::filesystem::path pack(const std::string& stage_id, const std::function<void(test::TestPack&)>& edit = {}) {
    test::TestPack p = test::test_pack("r", stage_id);
    if (edit) edit(p);
    // The counter gives each written pack its own file, e.g. "s1.kdxstage" then "s2.kdxstage", so
    // an update pack never overwrites the one installed before it.
    auto path = packs_ / (stage_id + std::to_string(++packs_made_) + ".kdxstage");
    p.write(path);
    return path;
  }

  Messages install(const std::filesystem::path& pack_path, bool acr_daily = false) {
    auto channel = make_channel<JobMessage>();
    const WorkingProgress start = install_start_progress("Test Stage");
    // Runs the install on this thread. The sender moves into the job's input, so the channel is
    // closed by the time drain reads it.
    install_job({std::move(channel.sender), g_.manager, services_, start.title, start.steps, pack_path, included_,
                 "Test Stage", "Test Rally", acr_daily});
    return drain(channel.receiver);
  }

  Messages remove(const std::string& stage_id) {
    auto channel = make_channel<JobMessage>();
    // Same pattern for a removal: run it here, then drain everything it sent.
    remove_job({std::move(channel.sender), g_.manager, services_, stage_id, included_, "Test Stage"});
    return drain(channel.receiver);
  }

  Messages rebuild() {
    auto channel = make_channel<JobMessage>();
    // included_ lists the foreign packs the rebuild may merge.
    rebuild_registry_job({std::move(channel.sender), g_.manager, services_, included_});
    return drain(channel.receiver);
  }

  // The install's last message; the first is always its one progress message.
  JobMessage install_outcome(const std::filesystem::path& pack_path, bool acr_daily = false) {
    Messages messages = install(pack_path, acr_daily);
    // Checks that there is no message beyond progress and outcome; the guard below keeps front()
    // and back() off an empty vector.
    EXPECT_EQ(messages.size(), 2u);
    if (messages.empty()) return finished(JobOutcome::Failed{"no message"});
    const WorkingProgress start = install_start_progress("Test Stage");
    // The progress is rebuilt from the same start title and steps that the job was given.
    EXPECT_EQ(messages.front(), JobMessage(JobMessage::Progress{install_worker_progress(start.title, start.steps)}));
    return messages.back();
  }

  // Each test gets its own temporary game folder and manager settings.
  test::GameFolders g_;
  test::TempDir packs_;
  int packs_made_ = 0;
  InstallServices services_;
  std::optional<std::string> running_;
  // Names of foreign packs passed to every job; one test fills it with a lowercased file stem.
  std::vector<std::string> included_;
};

TEST_F(Workers, InstallUpdateRemoveAndRebuildReportTheirBanners) {
  // A fresh install: the banner shows the rally, the stage and the pack's build text, with no "v"
  // label because the default manifest has none.
  EXPECT_EQ(install_outcome(pack("s")),
            finished(JobOutcome::Installed{
                kInstalledTitle,
                "Test Rally: Test Stage (b3-20261201-2015) \u2022 9 DataTables merged into zz_kdx_registry_P.",
                {},
                true}));
  // The stage's container is named after rally "r" and stage "s".
  EXPECT_TRUE(std::filesystem::exists(g_.mods / "zz_kdx_r_s_P.ucas"));

  // The same stage again is an update; its label gets a "v" and the middle dot, and the ACR Daily
  // sentence follows the full stop.
  auto update = pack("s", [](test::TestPack& p) {
    // Build number 4 and label "1.1" show up as "v1.1 · b4-..." in the update's banner.
    p.edit_manifest = [](StageManifest& m) {
      m.build_number.number = 4;
      m.display_label = "1.1";
    };
  });
  // acr_daily is true here, which appends the refresh sentence after the full stop.
  EXPECT_EQ(install_outcome(update, true),
            finished(JobOutcome::Installed{kInstalledTitle,
                                           "Test Rally: Test Stage (v1.1 \u00b7 b4-20261201-2015) \u2022 9 DataTables "
                                           "merged into zz_kdx_registry_P. Refresh ACR Daily to sync its merged stage "
                                           "list.",
                                           {},
                                           true}));

  // The rebuild counts the one installed stage and sends no progress.
  EXPECT_EQ(rebuild(), Messages{finished(JobOutcome::RegistryRebuilt{
                           kRebuiltTitle, "1 KDX stage(s) merged into zz_kdx_registry_P.", {}})});
  EXPECT_EQ(remove("s"), Messages{finished(JobOutcome::Removed{"Test Stage"})}) << "a removal sends no progress";
  EXPECT_FALSE(std::filesystem::exists(g_.mods / "zz_kdx_r_s_P.ucas"));
  // The removal leaves no journal behind.
  EXPECT_FALSE(std::filesystem::exists(g_.journal));
}

TEST_F(Workers, ARebuildCountsTheForeignPacksItTookIn) {
  // A foreign registry's three files. Because included_ names its lowercased stem, the rebuild
  // merges it and counts it as a foreign pack.
  write_text_file(g_.mods / "MorvoRegistry_2_P.utoc", "foreign utoc DT_Tracks");
  write_text_file(g_.mods / "MorvoRegistry_2_P.ucas", "foreign ucas");
  write_text_file(g_.mods / "MorvoRegistry_2_P.pak", "foreign pak");
  included_ = {"morvoregistry_2_p"};
  EXPECT_EQ(rebuild(), Messages{finished(JobOutcome::RegistryRebuilt{
                           kRebuiltTitle, "0 KDX stage(s) + 1 foreign pack(s) merged into zz_kdx_registry_3_P.", {}})});
}

// Windows keeps a read-only file that cannot be made writable, or one another program holds: a
// backup that the commit cannot delete is named in the banner, and the removal's no longer says
// "cleanly". Nothing else shows such a file, and no later operation takes it away.
TEST_F(Workers, TheBannersNameTheBackupsThatCouldNotBeDeleted) {
  ASSERT_TRUE(std::holds_alternative<JobOutcome::Installed>(
      std::get<JobMessage::Finished>(install_outcome(pack("s"))).outcome));
  std::vector<std::filesystem::path> kept;
  // Fails Remove only for names containing ".kdx_bak_" and records each such path; an empty
  // error_code lets every other deletion go ahead.
  test::HookFileOps keeps_backups(FileOpKind::Remove, [&](const std::filesystem::path& path, const auto&) {
    if (path_to_utf8(path.filename()).find(".kdx_bak_") == std::string::npos) return std::error_code{};
    kept.push_back(path);
    return std::make_error_code(std::errc::permission_denied);
  });
  // file_ops is a pointer, so keeps_backups must outlive every job below.
  services_.file_ops = &keeps_backups;
  auto kept_texts = [&] {
    std::vector<std::string> texts;
    for (const auto& path : kept) texts.push_back(path_display_text(path));
    return texts;
  };
  // Builds the suffix from the kept paths in the order their deletions failed.
  auto named = [&] { return fmt::format(" Could not delete {}; delete them by hand.", fmt::join(kept_texts(), ", ")); };

  // An update replaces the stage's files and its record: each old one stays as a backup.
  auto outcome = std::get<JobMessage::Finished>(install_outcome(pack("s"))).outcome;
  EXPECT_EQ(kept.size(), 7u) << "three payload files, three container files and the record";
  ASSERT_TRUE(std::holds_alternative<JobOutcome::Installed>(outcome));
  EXPECT_EQ(std::get<JobOutcome::Installed>(outcome).banner_text,
            "Test Rally: Test Stage (b3-20261201-2015) \u2022 9 DataTables merged into zz_kdx_registry_P." + named());
  // The backups stay on disk after the failed deletions.
  for (const auto& backup : kept) EXPECT_TRUE(std::filesystem::exists(backup)) << path_to_utf8(backup);

  kept.clear();
  auto rebuilt = rebuild();
  // A rebuild replaces only the three container files, so only their backups stay.
  EXPECT_EQ(kept.size(), 3u) << "the container files";
  EXPECT_EQ(rebuilt, Messages{finished(JobOutcome::RegistryRebuilt{
                         kRebuiltTitle, "1 KDX stage(s) merged into zz_kdx_registry_P." + named(), {}})});

  kept.clear();
  auto removed = remove("s");
  ASSERT_EQ(removed.size(), 1u);
  const auto& done = std::get<JobOutcome::Removed>(std::get<JobMessage::Finished>(removed[0]).outcome);
  // The Removed outcome carries the kept paths as display texts, and its banner drops "cleanly".
  EXPECT_EQ(done, (JobOutcome::Removed{"Test Stage", kept_texts()}));
  EXPECT_EQ(removed_banner_text(done), "Removed Test Stage from ~mods." + named());
  EXPECT_FALSE(std::filesystem::exists(g_.journal)) << "the removal itself is done";
}

// Windows refuses to delete a read-only file. A stage file or record that the player marked so is
// replaced by an update and taken away by a removal all the same, and no backup of it stays.
TEST_F(Workers, ReadOnlyStageFilesAndRecordsLeaveNoBackupBehind) {
  // Clears the owner-write bit on the stage's three container files and on its card record.
  auto mark_read_only = [&] {
    for (auto ext : {"pak", "utoc", "ucas"})
      std::filesystem::permissions(g_.mods / fmt::format("zz_kdx_r_s_P.{}", ext), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    std::filesystem::permissions(*g_.manager.card_record_path("s"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  };
  // Any name containing ".kdx_" in ~mods or the cards folder counts, which takes in backups as
  // well as any other temporary file.
  auto leftovers = [&] {
    std::vector<std::string> found;
    for (const auto& folder : {g_.mods, g_.manager.cards_dir()})
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (path_to_utf8(entry.path().filename()).find(".kdx_") != std::string::npos)
          found.push_back(path_to_utf8(entry.path().filename()));
    return found;
  };
  // The first install gives the update something to replace.
  install(pack("s"));
  mark_read_only();
  auto updated = std::get<JobMessage::Finished>(install_outcome(pack("s"))).outcome;
  ASSERT_TRUE(std::holds_alternative<JobOutcome::Installed>(updated));
  EXPECT_EQ(std::get<JobOutcome::Installed>(updated).banner_text.find("Could not delete"), std::string::npos);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // The update wrote fresh files, so they are marked read-only again before the removal.
  mark_read_only();
  EXPECT_EQ(remove("s"), Messages{finished(JobOutcome::Removed{"Test Stage"})});
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(g_.mods / "zz_kdx_r_s_P.ucas"));
}

TEST(JobOutcomes, ABackupLeftByTheRemovalIsNamedInsteadOfCleanly) {
  EXPECT_EQ(removed_banner_text({"Ashgrove Forest", {}}), "Removed Ashgrove Forest cleanly from ~mods.");
  // A single kept path uses "it"; the multi-path banners above use "them".
  EXPECT_EQ(removed_banner_text({"Ashgrove Forest", {"~mods/a.ucas.kdx_bak_1_2"}}),
            "Removed Ashgrove Forest from ~mods. Could not delete ~mods/a.ucas.kdx_bak_1_2; delete it by hand.");
}

TEST_F(Workers, AnInstallIsRefusedWhileARecordIsDamagedNamingItsFile) {
  JobMessage first = install_outcome(pack("s"));
  ASSERT_TRUE(std::holds_alternative<JobOutcome::Installed>(std::get<JobMessage::Finished>(first).outcome));
  // "{" is not valid JSON, so the record cannot be read.
  const auto broken = g_.manager.cards_dir() / "broken.json";
  write_text_file(broken, "{");
  JobMessage refused = install_outcome(pack("t"));
  const auto* failed = std::get_if<JobOutcome::Failed>(&std::get<JobMessage::Finished>(refused).outcome);
  ASSERT_NE(failed, nullptr) << "not a rejected pack";
  // rfind(..., 0) == 0 is a prefix test: the message names the damaged file first and then gives
  // the JSON error.
  EXPECT_EQ(failed->message.rfind("Installed-stage record " + path_display_text(broken) + " is damaged (JSON error: ", 0),
            0u)
      << failed->message;
  // The refusal installs nothing and leaves the damaged record where it is.
  EXPECT_FALSE(std::filesystem::exists(g_.mods / "zz_kdx_r_t_P.pak"));
  EXPECT_TRUE(std::filesystem::exists(broken));
}

// A pack whose stored bytes no longer match their CRC (altered after its preview) is the pack's
// fault: only another copy helps, however the failure reached the reader.
TEST_F(Workers, APackWhoseBytesFailTheirCrcIsRejected) {
  auto altered = pack("s", [](test::TestPack& p) {
    p.edit_entries = [](std::vector<test::ZipEntrySpec>& entries) {
      for (auto& entry : entries)
        if (entry.name == "menu_card.json") entry.uncompressed_size = entry.compressed_size = 10;
    };
  });
  EXPECT_EQ(install_outcome(altered),
            finished(JobOutcome::PackRejected{altered.filename().string(), "I/O error: CRC error", false}));
}

TEST_F(Workers, FailuresBecomeTheOutcomeOfTheirJob) {
  auto pack_s = pack("s");
  // With the game running, all three jobs fail with their own prefix and the process name.
  running_ = "acr.exe";
  const std::string running_text = CoreError::game_running("acr.exe").message();
  EXPECT_EQ(install_outcome(pack_s), finished(JobOutcome::Failed{"Install failed: " + running_text}))
      << "an install against a running game is not the pack's fault";
  EXPECT_EQ(remove("s"), Messages{finished(JobOutcome::Failed{"Remove failed: " + running_text})});
  EXPECT_EQ(rebuild(), Messages{finished(JobOutcome::Failed{"Registry rebuild failed: " + running_text})});
  running_.reset();

  // The registry engine's unsupported layout asks for a manager update; any other of its errors
  // rejects the pack with the error's text.
  services_.build_container = [](auto&&...) -> CoreResult<RegistryOutput> {
    // An unsupported layout becomes GameBuildUnverified rather than a rejection of the pack.
    return tl::unexpected(CoreError::from_registry(RegistryError::unsupported("no menu tables")));
  };
  EXPECT_EQ(install_outcome(pack_s), finished(JobOutcome::GameBuildUnverified{}));
  const CoreError missing_row = CoreError::from_registry(RegistryError::template_row_not_found("Default", "DT_Tracks"));
  services_.build_container = [missing_row](auto&&...) -> CoreResult<RegistryOutput> {
    return tl::unexpected(missing_row);
  };
  // Any other registry error rejects the pack and shows the error's own text.
  EXPECT_EQ(install_outcome(pack_s),
            finished(JobOutcome::PackRejected{pack_s.filename().string(), missing_row.message(), false}));
  services_.build_container = test::stand_in_container_builder();

  // A legacy registry file in ~mods gives LegacyConflict, carrying the pack path and "stage
  // (rally)".
  write_text_file(g_.mods / "zz_tellune_registry_P.pak", "legacy");
  EXPECT_EQ(install_outcome(pack_s), finished(JobOutcome::LegacyConflict{pack_s, "Test Stage (Test Rally)"}));
  std::filesystem::remove(g_.mods / "zz_tellune_registry_P.pak");

  // A foreign registry that appeared after the preview.
  write_text_file(g_.mods / "OtherRegistry_P.utoc", "DT_Tracks DT_Locations");
  JobMessage foreign = install_outcome(pack_s);
  const auto* rejected = std::get_if<JobOutcome::PackRejected>(&std::get<JobMessage::Finished>(foreign).outcome);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->message.rfind("foreign conflicting registry detected in ~mods: OtherRegistry_P.utoc", 0), 0u);
  EXPECT_FALSE(rejected->tampered);
  std::filesystem::remove(g_.mods / "OtherRegistry_P.utoc");

  auto tampered = pack("s", [](test::TestPack& p) {
    p.key = test::test_key(3);
    auto other = p;
    other.edit_manifest = [](StageManifest& m) { m.stage_name = "Another Name"; };
    const std::string text = other.manifest_json();
    // Swaps the pack's manifest.json bytes for a manifest with another stage name; the
    // expectations below show the signature check treating this as tampering.
    p.edit_entries = [text](std::vector<test::ZipEntrySpec>& entries) {
      for (auto& entry : entries)
        if (entry.name == "manifest.json") entry.data = test::to_bytes(text);
    };
  });
  JobMessage refused = install_outcome(tampered);
  rejected = std::get_if<JobOutcome::PackRejected>(&std::get<JobMessage::Finished>(refused).outcome);
  ASSERT_NE(rejected, nullptr);
  EXPECT_TRUE(rejected->tampered);
  EXPECT_EQ(rejected->message.rfind("SIGNATURE TAMPERED", 0), 0u) << rejected->message;
  EXPECT_FALSE(std::filesystem::exists(g_.mods / "zz_kdx_r_s_P.ucas")) << "nothing was installed by any of them";
}

TEST(JobOutcomes, TheRejectionFlagsOfErrorsAboutThePack) {
  const struct {
    CoreError error;
    bool tampered;
  } kinds[] = {
      {CoreError::signature_tampered("bad"), true},
      {CoreError::pack_revoked("revoked"), true},
      {CoreError::integrity_mismatch("stage/x.ucas", "aa", "bb"), false},
      {CoreError::foreign_registry_conflict("x"), false},
      {CoreError::from_registry(RegistryError::invalid_menu_card("stage 's' has zero variants")), false},
      {CoreError::pack_data_io("CRC error"), false},
      {CoreError::pack_io(std::make_error_code(std::errc::io_error)), false},
  };
  // Each error about the pack becomes PackRejected under the path's file name, "a.kdxstage". Of
  // the cases listed, only the signature and revocation errors set tampered.
  for (const auto& c : kinds) {
    JobOutcome outcome = install_failed_outcome(c.error, "/p/a.kdxstage", "S", "R");
    EXPECT_EQ(outcome, JobOutcome(JobOutcome::PackRejected{"a.kdxstage", c.error.message(), c.tampered}))
        << c.error.message();
  }
}

TEST(JobOutcomes, FailuresThatAreNotThePacksFailTheInstallWithANotice) {
  const CoreError outside[] = {
      CoreError::game_running("acr.exe"),
      CoreError::journal("another Kestrelon instance is changing the game's files"),
      CoreError::insufficient_disk_space(4194304, 1000),
      CoreError::io(std::make_error_code(std::errc::no_space_on_device)),
      CoreError::from_registry(RegistryError::io(std::make_error_code(std::errc::io_error))),
      CoreError::io_at("/g/acr/Content/Paks/~mods", std::make_error_code(std::errc::permission_denied)),
      CoreError::from_registry(RegistryError::decompression("no Oodle runtime next to the program")),
      CoreError::installed_row_clash(RegistryError::duplicate_row("Level_s", "DT_Levels"), "other"),
  };
  // Errors that do not come from the pack, including registry I/O, decompression and row clashes,
  // fail the install with the "Install failed: " prefix.
  for (const auto& error : outside) {
    EXPECT_EQ(install_failed_outcome(error, "/p/a.kdxstage", "S", "R"),
              JobOutcome(JobOutcome::Failed{"Install failed: " + error.message()}))
        << error.message();
  }
}

TEST(JobOutcomes, TheNameARejectedPackIsShownUnder) {
  const struct {
    std::filesystem::path path;
    std::string shown;
  } names[] = {
      {path_from_utf8("/p/caf\xC3\xA9.kdxstage"), "caf\xC3\xA9.kdxstage"},
      {"/p" / test::non_unicode_name("caf", ".kdxstage"), "pack.kdxstage"},
      {"/p/", "pack.kdxstage"},
      {"/p/..", "pack.kdxstage"},
      {"", "pack.kdxstage"},
  };
  // A UTF-8 file name is shown as it is. A name that is not valid UTF-8, an empty path, a trailing
  // slash or ".." all fall back to "pack.kdxstage".
  for (const auto& c : names) EXPECT_EQ(rejected_pack_file_name(c.path), c.shown) << c.path;
}

TEST(JobOutcomes, TheBannerVersionTakesTheLabelAsStored) {
  StageManifest manifest;
  // Dereferenced on the assumption that these fields make a valid build number.
  manifest.build_number = *make_build_number(18, 2026, 12, 1, 20, 15);
  const struct {
    std::optional<std::string> label;
    std::string text;
  } cases[] = {
      {std::nullopt, "b18-20261201-2015"},
      {"   ", "b18-20261201-2015"},
      {"1.0", "v1.0 \u00b7 b18-20261201-2015"},
      {"V2", "V2 \u00b7 b18-20261201-2015"},
      {"v3 ", "v3  \u00b7 b18-20261201-2015"},
      {" 1.0", "v 1.0 \u00b7 b18-20261201-2015"},
  };
  // An absent or all-blank label shows the build text alone. A label starting with v or V is kept
  // as it is, and any other label gets a "v" in front. Nothing is trimmed: " 1.0" becomes "v 1.0",
  // and "v3 " keeps its trailing space before the dot.
  for (const auto& c : cases) {
    manifest.display_label = c.label;
    EXPECT_EQ(banner_version_text(manifest), c.text) << c.label.value_or("<none>");
  }
}

TEST(JobOutcomes, ARebuildOfNoStageAndNoForeignPackPutsNothingBetween) {
  RegistryRebuildOutcome rebuilt;
  rebuilt.container_name = "zz_kdx_registry_P";
  rebuilt.merge_warnings = {"w"};
  // With no stages and no foreign packs there is no "+ ..." part, and the merge warnings pass
  // through unchanged.
  EXPECT_EQ(rebuild_outcome(rebuilt),
            JobOutcome(JobOutcome::RegistryRebuilt{kRebuiltTitle, "0 KDX stage(s) merged into zz_kdx_registry_P.",
                                                   {"w"}}));
}

TEST(WorkingTexts, OnlyAToZChangeCaseInTheTitle) {
  // Only the letters a to z are uppercased; the multi-byte sequences pass through unchanged.
  EXPECT_EQ(install_start_progress("Col de Tur\xC3\xA9ni \xE2\x80\x99s").title,
            "INSTALLING COL DE TUR\xC3\xA9NI \xE2\x80\x99S");
  EXPECT_EQ(removal_progress("\xC3\xA9tape").title, "REMOVING \xC3\xA9TAPE");
  const WorkingProgress start = install_start_progress("x");
  // The start screen is step 0 at 0.15, and the worker's progress moves it to step 1 at 0.55.
  EXPECT_EQ(start.step, 0u);
  EXPECT_FLOAT_EQ(start.fraction, 0.15f);
  EXPECT_EQ(start.steps[0], "1. Validating & sandboxing .utoc\u2026");
  const WorkingProgress later = install_worker_progress(start.title, start.steps);
  EXPECT_EQ(later.step, 1u);
  EXPECT_FLOAT_EQ(later.fraction, 0.55f);
  EXPECT_EQ(later.status, "Extracting verified stage pack & rebuilding 9 DataTables\u2026");
  // No working screen offers a cancel.
  for (const auto& p : {start, later, removal_progress("x"), registry_rebuild_progress()}) EXPECT_FALSE(p.cancellable);
}

TEST_F(Workers, AWorkerThatThrowsStillClosesItsChannel) {
  // The throw escapes install_job after the progress message has been sent, so no Finished message
  // follows.
  services_.build_container = [](auto&&...) -> CoreResult<RegistryOutput> { throw std::runtime_error("boom"); };
  auto channel = make_channel<JobMessage>();
  const WorkingProgress start = install_start_progress("Test Stage");
  InstallJobInput input{std::move(channel.sender), g_.manager, services_, start.title, start.steps, pack("s"),
                        {}, "Test Stage", "Test Rally", false};
  test::JoinedThreads threads;
  // The job runs on a thread kept by threads, which joins it when threads goes out of scope.
  ASSERT_TRUE(threads.launcher()(shareable_work([input = std::move(input)]() mutable { install_job(std::move(input)); })));
  std::vector<JobMessage> seen;
  // Polls every millisecond for up to 60 seconds before failing instead of hanging.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto polled = channel.receiver.try_receive();
    if (std::holds_alternative<ChannelClosed>(polled)) break;
    if (auto* message = std::get_if<JobMessage>(&polled)) seen.push_back(std::move(*message));
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the channel never closed";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(seen.size(), 1u) << "the progress came, no outcome did";
  EXPECT_TRUE(std::holds_alternative<JobMessage::Progress>(seen[0]));
}

}  // namespace
}  // namespace kdx
