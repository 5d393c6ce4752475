#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <optional>
#include <set>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/journal.hpp"
#include "stage_operations_fixture.hpp"
#include "support/crash_harness.hpp"
#include "support/file_faults.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

using test::read_text_file;
using test::write_text_file;
using Names = std::set<std::string>;

// Each installed stage lands in ~mods as a .pak, .utoc and .ucas named after its rally and stage,
// here rally "r".
const Names kStageS = {"zz_kdx_r_s_P.pak", "zz_kdx_r_s_P.utoc", "zz_kdx_r_s_P.ucas"};
const Names kStageT = {"zz_kdx_r_t_P.pak", "zz_kdx_r_t_P.utoc", "zz_kdx_r_t_P.ucas"};
// The container under its default name, used while no foreign pack is included.
const Names kContainer = {"zz_kdx_registry_P.pak", "zz_kdx_registry_P.utoc", "zz_kdx_registry_P.ucas"};
const Names kLegacyStem = {"zz_tellune_s_vi5morvaze_P.pak", "zz_tellune_s_vi5morvaze_P.utoc",
                           "zz_tellune_s_vi5morvaze_P.ucas"};
// The names the "tellune"/"vi5" stage gets from a pack that keeps the usual names, as against
// kLegacyStem.
const Names kVi5 = {"zz_kdx_tellune_vi5_P.pak", "zz_kdx_tellune_vi5_P.utoc", "zz_kdx_tellune_vi5_P.ucas"};

Names together(std::initializer_list<Names> groups) {
  Names all;
  // The set merges duplicates, so overlapping groups give each name once.
  for (const auto& group : groups) all.insert(group.begin(), group.end());
  return all;
}

class StageOperationsTest : public ::testing::Test, protected test::StageOperationsFixture {
 protected:
  std::string container_says() const { return merged(g.mods / "zz_kdx_registry_P.utoc"); }

  // The record of `stage_id` names exactly `names`, of build `build`, and each of those files in
  // ~mods holds the bytes its manifest declares.
  void expect_installed_build(const std::string& stage_id, std::uint64_t build, const Names& names) {
    auto records = g.manager.load_installed_records();
    ASSERT_TRUE(records) << records.error().message();
    // The stage is found by id among all records, so the check holds whatever order the records
    // load in.
    auto record = std::find_if(records->begin(), records->end(),
                               [&](const auto& r) { return r.manifest.stage_id == stage_id; });
    ASSERT_NE(record, records->end()) << stage_id;
    EXPECT_EQ(record->manifest.build_number.number, build);
    EXPECT_EQ(Names(record->mod_files.begin(), record->mod_files.end()), names);
    // Each payload file is hashed in ~mods under its file name alone, as the manifest's paths may
    // carry a folder part.
    for (const auto* entry : payload_entries(record->manifest)) {
      auto name = std::filesystem::path(entry->path).filename();
      auto on_disk = hash_file_sha256(g.mods / name);
      ASSERT_TRUE(on_disk) << name;
      EXPECT_EQ(on_disk->sha256, entry->sha256) << name;
    }
    EXPECT_TRUE(settled());
  }
};

TEST_F(StageOperationsTest, InstallUpdateSecondStageRemovalsAndRebuildEndToEnd) {
  auto first = install(pack("s"));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(mods_files(), together({kStageS, kContainer}));
  EXPECT_EQ(record_ids(), std::vector<std::string>{"s"});
  EXPECT_EQ(container_says(), "stages: s; foreign: ");
  EXPECT_TRUE(settled());
  // With no foreign pack included, the container keeps its default name.
  EXPECT_EQ(first->container_name, "zz_kdx_registry_P");
  // These are the three payload files of "s"; the container files are reported separately in
  // registry_files.
  EXPECT_EQ(first->installed_files.size(), 3u);
  EXPECT_EQ(first->registry_files,
            (std::vector<std::filesystem::path>{g.mods / "zz_kdx_registry_P.pak", g.mods / "zz_kdx_registry_P.utoc",
                                                g.mods / "zz_kdx_registry_P.ucas"}));

  // The same stage again is an update; the new build's record replaces the old one.
  auto update_pack = pack("s", [](test::TestPack& p) {
    p.edit_manifest = [](StageManifest& m) { m.build_number.number = 7; };
  });
  auto update = install(update_pack);
  ASSERT_TRUE(update) << update.error().message();
  auto records = g.manager.load_installed_records();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].manifest.build_number.number, 7u);
  EXPECT_EQ(mods_files(), together({kStageS, kContainer}));
  EXPECT_TRUE(settled());

  auto second = install(pack("t"));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(mods_files(), together({kStageS, kStageT, kContainer}));
  EXPECT_EQ(record_ids(), (std::vector<std::string>{"s", "t"}));
  EXPECT_EQ(container_says(), "stages: s,t; foreign: ");
  EXPECT_TRUE(settled());

  auto removal = remove("s");
  ASSERT_TRUE(removal) << removal.error().message();
  EXPECT_EQ(removal->remaining_stage_count, 1u);
  // A stage is left, so the container is rewritten rather than deleted.
  EXPECT_FALSE(removal->container_deleted);
  EXPECT_EQ(removal->removed_files.size(), 3u);
  EXPECT_EQ(mods_files(), together({kStageT, kContainer}));
  EXPECT_EQ(record_ids(), std::vector<std::string>{"t"});
  EXPECT_EQ(container_says(), "stages: t; foreign: ");
  EXPECT_TRUE(settled());

  auto last = remove("t");
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_EQ(last->remaining_stage_count, 0u);
  EXPECT_TRUE(last->container_deleted);
  // Six files: the three of "t" and the three of the container, deleted along with the last stage.
  EXPECT_EQ(last->removed_files.size(), 6u);
  EXPECT_EQ(mods_files(), Names{});
  EXPECT_EQ(record_ids(), std::vector<std::string>{});
  EXPECT_TRUE(settled());

  // A rebuild with nothing installed writes nothing and takes away a container left behind.
  write_text_file(g.mods / "zz_kdx_registry_3_P.utoc", "left behind");
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->container_name, "zz_kdx_registry_P");
  // Nothing installed means no container files, though the result still names the default
  // container.
  EXPECT_TRUE(rebuilt->registry_files.empty());
  EXPECT_EQ(mods_files(), Names{});
}

TEST_F(StageOperationsTest, RebuildWritesTheContainerOfTheInstalledStagesUnderAJournal) {
  ASSERT_TRUE(install(pack("s")));
  // With one container file missing, the rebuild writes all three, and the .ucas again says it
  // merged "s".
  std::filesystem::remove(g.mods / "zz_kdx_registry_P.ucas");
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->stage_count, 1u);
  EXPECT_EQ(rebuilt->registry_files.size(), 3u);
  EXPECT_EQ(mods_files(), together({kStageS, kContainer}));
  EXPECT_EQ(merged(g.mods / "zz_kdx_registry_P.ucas"), "stages: s; foreign: ");
  EXPECT_TRUE(settled());
}

TEST_F(StageOperationsTest, AnIncludedVersion2ForeignPackSwitchesTheContainerNameAndBack) {
  ASSERT_TRUE(install(pack("s")));
  write_text_file(g.mods / "MorvoRegistry_2_P.utoc", "foreign utoc DT_Tracks");
  write_text_file(g.mods / "MorvoRegistry_2_P.ucas", "foreign ucas");
  write_text_file(g.mods / "MorvoRegistry_2_P.pak", "foreign pak");
  // The included name is in lower case while the result reports the stem as spelled in ~mods, so
  // inclusion matches names in any letter case.
  included = {"morvoregistry_2_p"};
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  // Including the foreign pack moves the container to the "_3_" name, and the files under the
  // default name go.
  EXPECT_EQ(rebuilt->container_name, "zz_kdx_registry_3_P");
  EXPECT_EQ(rebuilt->included_stems, std::vector<std::string>{"MorvoRegistry_2_P"});
  EXPECT_EQ(merged(g.mods / "zz_kdx_registry_3_P.pak"), "stages: s; foreign: MorvoRegistry_2_P");
  EXPECT_FALSE(std::filesystem::exists(g.mods / "zz_kdx_registry_P.pak"));

  included.clear();
  // The ".kdx-off" suffix takes the foreign files out of the pack names the rebuild sees; with
  // nothing included, the container returns to the default name and the "_3_" files go.
  std::filesystem::rename(g.mods / "MorvoRegistry_2_P.pak", g.mods / "MorvoRegistry_2_P.pak.kdx-off");
  std::filesystem::rename(g.mods / "MorvoRegistry_2_P.utoc", g.mods / "MorvoRegistry_2_P.utoc.kdx-off");
  std::filesystem::rename(g.mods / "MorvoRegistry_2_P.ucas", g.mods / "MorvoRegistry_2_P.ucas.kdx-off");
  auto back = rebuild();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->container_name, "zz_kdx_registry_P");
  EXPECT_TRUE(std::filesystem::exists(g.mods / "zz_kdx_registry_P.pak"));
  EXPECT_FALSE(std::filesystem::exists(g.mods / "zz_kdx_registry_3_P.pak"));
}

// Everything in ~mods and the data folder, for the refusals that must change nothing.
// The lock file, created by the first operation, is no part of either state.
test::TreeSnapshot whole_state(const test::GameFolders& g) {
  return test::snapshot_trees({g.mods, g.data}, test::is_lock_file);
}

// A pack of the maker's legacy stage that ships under the legacy stem replaces the legacy files with
// its own; those files then belong to the installed stage: no later install, update, backup or
// scan treats them as legacy files again.
TEST_F(StageOperationsTest, APackShippedUnderTheLegacyStemKeepsItsFilesThroughInstallUpdateAndRemoval) {
  for (const auto& name : kLegacyStem) write_text_file(g.mods / name, "installed by hand");
  // A legacy registry file sits beside hand-installed files under the legacy stem; the pack
  // overwrites the stem files with its own, so only the registry file is reported as removed.
  write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy registry");

  auto installed = install(legacy_stem_pack(3));
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(mods_files(), together({kLegacyStem, kContainer}));
  expect_installed_build("vi5", 3, kLegacyStem);
  EXPECT_EQ(installed->removed_legacy_files, std::vector<std::filesystem::path>{g.mods / "zz_tellune_registry_P.pak"});
  EXPECT_EQ(container_says(), "stages: vi5; foreign: ");

  auto backed_up = g.manager.back_up_legacy_files();
  ASSERT_TRUE(backed_up) << backed_up.error().message();
  EXPECT_TRUE(backed_up->empty());

  auto update_pack = legacy_stem_pack(7);
  auto preview = preview_install(g.manager, update_pack, services);
  ASSERT_TRUE(preview) << preview.error().message();
  // An update of the same stage under the legacy stem is no migration and deletes nothing, as the
  // files already belong to the stage.
  EXPECT_FALSE(preview->legacy_migration);
  EXPECT_TRUE(preview->files_to_delete.empty());
  auto updated = install(update_pack);
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(mods_files(), together({kLegacyStem, kContainer}));
  expect_installed_build("vi5", 7, kLegacyStem);
  EXPECT_TRUE(updated->removed_legacy_files.empty());

  // Another stage meets no legacy conflict.
  ASSERT_TRUE(install(pack("t")));
  EXPECT_EQ(mods_files(), together({kLegacyStem, kStageT, kContainer}));
  expect_installed_build("vi5", 7, kLegacyStem);

  auto removed = remove("vi5");
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(removed->removed_files.size(), 3u);
  EXPECT_EQ(mods_files(), together({kStageT, kContainer}));
  EXPECT_EQ(record_ids(), std::vector<std::string>{"t"});
  EXPECT_TRUE(settled());
}

// Legacy files are found in any letter case. Where the folder ignores letter case (Windows), legacy
// files named with a lower-case "_p" are the very files the pack writes under "_P": the swap
// replaces them, and nothing removes them after it. Where it tells case apart, they are files of
// their own, and go. Either way the preview names the files the install removes.
TEST_F(StageOperationsTest, LegacyFilesNamedLikeThePacksFilesInOtherLetterCaseLeaveTheNewFilesInPlace) {
  std::vector<std::filesystem::path> lower_case_legacy;
  for (const auto& name : kLegacyStem) {
    lower_case_legacy.push_back(g.mods / ascii_lowercase(name));
    write_text_file(lower_case_legacy.back(), "installed by hand");
  }
  // Having written the lower-case names, finding the upper-case one tells whether this folder
  // ignores letter case.
  const bool folder_ignores_case = std::filesystem::exists(g.mods / "ZZ_TELLUNE_S_VI5MORVAZE_P.PAK");
  auto legacy_pack = legacy_stem_pack(3);
  auto preview = preview_install(g.manager, legacy_pack, services);
  ASSERT_TRUE(preview) << preview.error().message();
  auto installed = install(legacy_pack);
  ASSERT_TRUE(installed) << installed.error().message();

  using Paths = std::set<std::filesystem::path>;
  const Paths removed(installed->removed_legacy_files.begin(), installed->removed_legacy_files.end());
  // Where case is ignored, nothing is listed as removed; otherwise all three lower-case files are.
  EXPECT_EQ(removed, folder_ignores_case ? Paths{} : Paths(lower_case_legacy.begin(), lower_case_legacy.end()));
  EXPECT_EQ(Paths(preview->files_to_delete.begin(), preview->files_to_delete.end()), removed);
  expect_installed_build("vi5", 3, kLegacyStem);
  Names lower_case_files;
  for (const auto& name : mods_files()) lower_case_files.insert(ascii_lowercase(name));
  // If two names differed only in letter case, lowering them would merge them and this set would
  // be smaller.
  EXPECT_EQ(mods_files().size(), lower_case_files.size()) << "no name is left twice";
  Names expected;
  for (const auto& name : together({kLegacyStem, kContainer})) expected.insert(ascii_lowercase(name));
  EXPECT_EQ(lower_case_files, expected);

  // The stage owns its files under whichever name they are listed: they are no legacy files to
  // back up, and another stage meets no legacy conflict.
  auto backed_up = g.manager.back_up_legacy_files();
  ASSERT_TRUE(backed_up) << backed_up.error().message();
  EXPECT_TRUE(backed_up->empty());
  ASSERT_TRUE(install(pack("t")));
  expect_installed_build("vi5", 3, kLegacyStem);
}

// A build whose container files are named differently takes the previous build's files away in the
// same transaction, so the game never loads both.
TEST_F(StageOperationsTest, AnUpdateWhoseFileNamesChangeLeavesOnlyTheNewFiles) {
  ASSERT_TRUE(install(pack("tellune", "vi5", {})));
  EXPECT_EQ(mods_files(), together({kVi5, kContainer}));

  auto renamed = legacy_stem_pack(7);
  auto preview = preview_install(g.manager, renamed, services);
  ASSERT_TRUE(preview) << preview.error().message();
  using Paths = std::set<std::filesystem::path>;
  // The preview names the build's three files under the old names, which the update deletes.
  EXPECT_EQ(Paths(preview->files_to_delete.begin(), preview->files_to_delete.end()),
            (Paths{g.mods / "zz_kdx_tellune_vi5_P.pak", g.mods / "zz_kdx_tellune_vi5_P.utoc",
                   g.mods / "zz_kdx_tellune_vi5_P.ucas"}));
  auto updated = install(renamed);
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(mods_files(), together({kLegacyStem, kContainer}));
  expect_installed_build("vi5", 7, kLegacyStem);

  // Going back to the usual names takes the legacy-stem files away in the same way.
  auto back = install(pack("tellune", "vi5", [](test::TestPack& p) {
    p.edit_manifest = [](StageManifest& m) { m.build_number.number = 9; };
  }));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(mods_files(), together({kVi5, kContainer}));
  expect_installed_build("vi5", 9, kVi5);
}

TEST_F(StageOperationsTest, EveryOperationKeepsTheDurabilityRules) {
  // A legacy registry and a stale versioned container give the first install a migration and a
  // stale file to take away.
  write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy");
  write_text_file(g.mods / "zz_kdx_registry_3_P.utoc", "stale container");
  auto first = legacy_stem_pack(3);
  auto renamed = pack("tellune", "vi5", [](test::TestPack& p) {
    p.add_art_approval();
    p.edit_manifest = [](StageManifest& m) { m.build_number.number = 9; };
  });
  auto other = pack("t");
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  // The steps run in order on one game folder, each starting from what the previous one left:
  // legacy migration, back to the usual names with art approval, a second stage, removal of "vi5",
  // then a rebuild.
  const Step steps[] = {
      {"install with legacy migration", [&] { return install(first).has_value(); }},
      {"update with new file names", [&] { return install(renamed).has_value(); }},
      {"second stage", [&] { return install(other).has_value(); }},
      {"removal", [&] { return remove("vi5").has_value(); }},
      {"rebuild", [&] { return rebuild().has_value(); }},
  };
  for (const auto& step : steps) {
    // A new auditor per step, watching the journal and both roots, so each step's violations are
    // reported under its own name.
    test::DurabilityAuditor auditor(g.journal, {g.mods, g.manager.cards_dir()});
    services.file_ops = &auditor;
    EXPECT_TRUE(step.run()) << step.what;
    EXPECT_EQ(auditor.violations, std::vector<std::string>{}) << step.what;
  }
  // Real operations again, so nothing after the audit goes through the last auditor.
  services.file_ops = &real_file_ops();
  // After the removal of "vi5", only "t" and the container are left.
  EXPECT_EQ(mods_files(), together({kStageT, kContainer}));
}

// Sees every file operation; with `other_volume` a rename out of the staging folder fails as it
// does between two file systems.
class VolumeFileOps : public FileOps {
 public:
  VolumeFileOps(const test::GameFolders& g, bool other_volume) : g_(g), other_volume_(other_volume) {}
  Names created_in_mods;
  int moved_from_staging = 0;

 protected:
  std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                         const std::filesystem::path& second) override {
    // Counts files created directly in ~mods; with renames from staging there are none, as the
    // first install shows.
    if (kind == FileOpKind::CreateFile && path.parent_path() == g_.mods) created_in_mods.insert(path.filename().string());
    if (kind == FileOpKind::Rename && path.parent_path() == g_.staging) {
      // This is the error a rename between file systems gives; the install then creates copies in
      // ~mods instead, counted above.
      if (other_volume_) return std::make_error_code(std::errc::cross_device_link);
      ++moved_from_staging;
    }
    return {};
  }

 private:
  // Held by reference, so the object must not outlive the fixture's folders.
  const test::GameFolders& g_;
  bool other_volume_;
};

TEST_F(StageOperationsTest, StagedFilesReachModsByRenameAndAreCopiedOnlyAcrossVolumes) {
  VolumeFileOps one_volume(g, false);
  services.file_ops = &one_volume;
  ASSERT_TRUE(install(pack("s")));
  EXPECT_EQ(one_volume.created_in_mods, Names{});
  EXPECT_EQ(one_volume.moved_from_staging, 7);  // three payload files, three container files, the record
  expect_installed_build("s", 3, kStageS);

  VolumeFileOps two_volumes(g, true);
  services.file_ops = &two_volumes;
  ASSERT_TRUE(install(pack("t")));
  // Six, not seven: the record is not written into ~mods, so only payload and container files
  // count.
  EXPECT_EQ(two_volumes.created_in_mods.size(), 6u);  // a verified copy of each
  EXPECT_EQ(mods_files(), together({kStageS, kStageT, kContainer}));
  expect_installed_build("t", 3, kStageT);
  EXPECT_EQ(container_says(), "stages: s,t; foreign: ");
  services.file_ops = &real_file_ops();
}

// Another instance of the program holding the data folder's lock until it ends. On Linux a forked
// child that is killed, so the lock ends with its process; on Windows a second handle of this
// process, which the lock refuses just the same.
class OtherInstance {
 public:
  explicit OtherInstance(const InstallManager& manager) {
#ifdef _WIN32
    lock_.emplace(manager.lock_data_folder());
    held_ = lock_->has_value();
#else
    // The pipe carries one byte from the child, telling whether it took the lock.
    int ready[2];
    // Without a pipe no child starts, held_ stays false and the test's ASSERT fails.
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto lock = manager.lock_data_folder();
      char held = lock ? '1' : '0';
      (void)!::write(ready[1], &held, 1);
      // The child never goes back into the test's code; it holds the lock until SIGKILL ends it.
      for (;;) ::pause();  // until it is killed
    }
    char held = 0;
    // held_ is true only if the fork succeeded and the child reported '1'; a failed read leaves it
    // false.
    held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
    ::close(ready[0]);
    ::close(ready[1]);
#endif
  }
  bool held() const { return held_; }
  void end() {
#ifdef _WIN32
    lock_.reset();
#else
    // A non-positive pid means no child or one already ended, so the destructor's end() after an
    // explicit end() does nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
#endif
  }
  ~OtherInstance() { end(); }

 private:
  bool held_ = false;
#ifdef _WIN32
  // Holds the lock's result, so the second handle stays open until end() resets it.
  std::optional<CoreResult<FileLock>> lock_;
#else
  pid_t pid_ = -1;
#endif
};

// Two instances of the program share the data folder: while one runs an operation, the other
// can neither begin nor undo one, and the lock ends with the process that held it.
TEST_F(StageOperationsTest, ASecondInstanceIsRefusedUntilTheFirstEnds) {
  ASSERT_TRUE(install(pack("s")));
  auto pack_t = pack("t");
  OtherInstance first(g.manager);
  ASSERT_TRUE(first.held());

  // A journal file is written for recovery to read, showing that recovery is refused by the lock
  // before it reads anything.
  write_text_file(g.journal, "{}");
  auto before = whole_state(g);
  const std::string refusal = "journal error: another Kestrelon instance is changing the game's files (the lock '" +
                              g.manager.lock_path().string() + "' is held); wait until it has finished, then try again";
  auto installed = install(pack_t);
  auto removed = remove("s");
  auto rebuilt = rebuild();
  auto recovered = g.manager.recover_pending_journal();
  // A successful result gives a null pointer, which fails the ASSERT, so all four operations must
  // be refused with the same text.
  for (const auto* error : {installed ? nullptr : &installed.error(), removed ? nullptr : &removed.error(),
                            rebuilt ? nullptr : &rebuilt.error(), recovered ? nullptr : &recovered.error()}) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), refusal);
  }
  EXPECT_EQ(whole_state(g), before);

  first.end();
  auto recovered_now = g.manager.recover_pending_journal();
  EXPECT_FALSE(recovered_now);  // "{}" is no journal: the lock is free, the reading fails
  EXPECT_EQ(recovered_now.error().kind, CoreError::Kind::Json);
  // Removing the unreadable journal lets the install proceed, as a waiting journal refuses
  // transactions.
  std::filesystem::remove(g.journal);
  auto after = install(pack_t);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(mods_files(), together({kStageS, kStageT, kContainer}));
}

TEST_F(StageOperationsTest, RefusalsCarryTheirTextAndChangeNothing) {
  ASSERT_TRUE(install(pack("s")));
  // Turns on the running check, so setting `running` refuses the install.
  g.manager.check_game_running = true;
  auto pack_t = pack("t");
  // The room needed is 4194304 bytes plus the size of each container file that the pack of "t"
  // declares; the expected text names that need with one byte less available.
  std::uint64_t needed = 4194304;
  for (const auto& file : test::test_pack("r", "t").manifest().files)
    if (has_container_extension(file.path)) needed += file.size;
  std::string insufficient = CoreError::insufficient_disk_space(needed, needed - 1).message();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string message;
  };
  std::vector<Case> cases = {
      {"game running", [&] { running = "acr.exe"; }, [&] { running.reset(); },
       "game is currently running (acr.exe); refusing to modify game files"},
      {"insufficient space", [&] { free_bytes = needed - 1; }, [&] { free_bytes = std::uint64_t(1) << 40; },
       insufficient},
      {"foreign registry", [&] { write_text_file(g.mods / "OtherRegistry_P.utoc", "DT_Tracks DT_Locations"); },
       [&] { std::filesystem::remove(g.mods / "OtherRegistry_P.utoc"); },
       "foreign conflicting registry detected in ~mods: OtherRegistry_P.utoc ("},
      {"legacy files", [&] { write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy"); },
       [&] { std::filesystem::remove(g.mods / "zz_tellune_registry_P.pak"); },
       "zz_tellune_registry_P.* is present; install the updated VI5 .kdxstage pack to migrate or remove legacy files "
       "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Each case takes its snapshot after arranging, so the files a case writes itself are part of
    // the state that must not change.
    auto before = whole_state(g);
    auto result = install(pack_t);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find(c.message), std::string::npos) << result.error().message();
    EXPECT_EQ(whole_state(g), before);
    // Undoing each case keeps the next one refused only for its own reason.
    c.undo();
  }
  // With exactly the room needed, one byte more than in the failing case, the install goes
  // through.
  free_bytes = needed;  // exactly the room needed is enough
  auto installed = install(pack_t);
  EXPECT_TRUE(installed) << installed.error().message();
}

TEST_F(StageOperationsTest, AnAllocationFailureEndsATransactionAsAnError) {
  ASSERT_TRUE(install(pack("s")));
  ASSERT_TRUE(install(pack("t")));
  auto pack_u = pack("u");
  const auto working = services.build_container;
  // Building the container runs out of memory, as a foreign pack asking for a huge buffer would make it.
  services.build_container = [](auto&&...) -> CoreResult<RegistryOutput> { throw std::bad_alloc(); };
  const CoreError no_memory = CoreError::io(std::make_error_code(std::errc::not_enough_memory));
  // The snapshot is taken once; each operation must leave the trees as they were, once recovery
  // has run.
  const auto before = test::snapshot_trees({g.mods, g.manager.cards_dir()});
  const std::vector<std::pair<const char*, std::function<CoreResult<void>()>>> operations = {
      {"install", [&] { return install(pack_u).map([](auto&&) {}); }},
      {"removal", [&] { return remove("s").map([](auto&&) {}); }},
      {"rebuild", [&] { return rebuild().map([](auto&&) {}); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), no_memory);
    // Recovery runs after every failed operation, before the trees are compared and the next
    // operation starts.
    ASSERT_TRUE(g.manager.recover_pending_journal());
    EXPECT_EQ(test::snapshot_trees({g.mods, g.manager.cards_dir()}), before);
  }
  // With the builder back, a rebuild succeeds and nothing is left pending.
  services.build_container = working;
  EXPECT_TRUE(rebuild());
  EXPECT_TRUE(settled());
}

TEST_F(StageOperationsTest, AnExistingJournalRefusesEveryTransactionBeforeAnythingInModsChanges) {
  ASSERT_TRUE(install(pack("s")));
  auto pack_t = pack("t");
  // Any file at the journal path, even "{}", refuses every transaction with a Journal error.
  write_text_file(g.journal, "{}");
  auto mods_before = test::snapshot_trees({g.mods, g.manager.cards_dir()});
  auto installed = install(pack_t);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, CoreError::Kind::Journal);
  auto removed = remove("s");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, CoreError::Kind::Journal);
  auto rebuilt = rebuild();
  ASSERT_FALSE(rebuilt);
  EXPECT_EQ(rebuilt.error().kind, CoreError::Kind::Journal);
  EXPECT_EQ(test::snapshot_trees({g.mods, g.manager.cards_dir()}), mods_before);

  // With nothing to merge the rebuild would delete the container: refused while the journal waits.
  std::filesystem::remove_all(g.manager.cards_dir());
  auto nothing = rebuild();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind, CoreError::Kind::Journal);
  EXPECT_TRUE(std::filesystem::exists(g.mods / "zz_kdx_registry_P.pak"));
}

TEST_F(StageOperationsTest, ARemovalNeverFollowsAModFileThatIsNoContainerNameInMods) {
  ASSERT_TRUE(install(pack("s")));
  write_text_file(g.data / "precious.pak", "not in ~mods");
  auto record_path = *g.manager.card_record_path("s");
  auto text = read_text_file(record_path);
  auto at = text.find("\"zz_kdx_r_s_P.pak\"");
  ASSERT_NE(at, std::string::npos);
  // 18 is the length of "zz_kdx_r_s_P.pak" with its two quotes; the new path climbs out of ~mods
  // to the file in the data folder.
  text.replace(at, 18, "\"../../../../data/precious.pak\"");
  write_text_file(record_path, text);
  auto before = whole_state(g);
  auto removed = remove("s");
  // The removal is refused as unsafe, and whole_state shows both the file outside ~mods and
  // everything else untouched.
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, CoreError::Kind::UnsafePath);
  EXPECT_EQ(whole_state(g), before);
}

TEST_F(StageOperationsTest, RemovingAStageThatIsNotInstalledChangesNothing) {
  ASSERT_TRUE(install(pack("s")));
  auto before = whole_state(g);
  // "S" differs from the installed "s" only in letter case and still counts as not installed, so
  // removal matches stage ids exactly.
  for (const char* id : {"S", "t"}) {
    auto removed = remove(id);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CoreError::Kind::StageNotInstalled);
  }
  EXPECT_EQ(whole_state(g), before);
}

}  // namespace
}  // namespace kdx
