/*
 * Tests recover_pending_journal, which reads the journal of an interrupted transaction and acts on
 * its recorded state. Before commit it rolls back by deleting temporaries, restoring backups and
 * removing files that did not exist before. After commit it only deletes leftovers, and in either
 * case it then deletes the journal. tracked builds entries whose temporary and backup names are
 * the target name plus .kdx_tmp_ or .kdx_bak_ and a stamp, and store writes a serialized
 * JournalRecord to the journal path. The failure cases check that a journal which is unreadable,
 * too large, not a regular file or names paths outside its folders changes nothing and stays, so a
 * later run can try again.
 */
#include "core/manager/recovery.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/manager/journal_record.hpp"
#include "support/file_faults.hpp"
#include "support/files.hpp"
#include "support/game_folders.hpp"
#include "support/links.hpp"

namespace kdx {
namespace {

using test::read_text_file;
using test::write_text_file;

// Counts the direct entries of a folder, not recursively.
std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The ASSERT returns only from this helper on failure. The calling test keeps running, and then
// fails on the missing journal.
void store(const std::filesystem::path& journal, const JournalRecord& record) {
  auto text = serialize_journal_record(record);
  ASSERT_TRUE(text);
  write_text_file(journal, *text);
}

// A null stamp leaves that temporary or backup path unset.
TrackedFile tracked(const std::filesystem::path& target, bool existed_before, const char* tmp_stamp,
                    const char* bak_stamp) {
  TrackedFile f;
  f.final_path = target;
  f.existed_before = existed_before;
  if (tmp_stamp) f.tmp_path = target.parent_path() / (target.filename().string() + ".kdx_tmp_" + tmp_stamp);
  if (bak_stamp) f.backup_path = target.parent_path() / (target.filename().string() + ".kdx_bak_" + bak_stamp);
  return f;
}

// Every test journal uses the same transaction id, Update operation and stage "alpha"; only the
// state and the tracked files vary.
JournalRecord journal_in(JournalState state, std::vector<TrackedFile> staged, std::vector<TrackedFile> registry = {}) {
  return JournalRecord{"tx_1_1", JournalOperation::Update, "alpha", state, std::move(staged), std::move(registry), 1};
}

TEST(Recovery, WithoutAJournalTouchesNothing) {
  test::GameFolders g;
  // A stray temporary without a journal stays: recovery acts only on what a journal names.
  write_text_file(g.mods / "a.pak.kdx_tmp_1_1", "x");
  auto report = g.manager.recover_pending_journal();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, RecoveryReport{});
  EXPECT_EQ(entries(g.mods), 1u);
}

TEST(Recovery, AnUnreadableJournalChangesNothing) {
  // Broken JSON, a record with missing fields and an empty file all give a Json error. Each
  // journal is left byte for byte, and the stray temporary is left too.
  const char* journals[] = {"{not json", R"({"tx_id": "tx_1_1"})", ""};
  for (const char* text : journals) {
    test::GameFolders g;
    write_text_file(g.journal, text);
    write_text_file(g.mods / "a.pak.kdx_tmp_1_1", "x");
    auto report = g.manager.recover_pending_journal();
    ASSERT_FALSE(report) << text;
    EXPECT_EQ(report.error().kind, CoreError::Kind::Json) << text;
    EXPECT_EQ(read_text_file(g.journal), text);
    EXPECT_EQ(entries(g.mods), 1u);
  }
  test::GameFolders g;
  // A folder at the journal path is an I/O error rather than a parse error.
  std::filesystem::create_directories(g.journal);
  auto report = g.manager.recover_pending_journal();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, CoreError::Kind::Io);
}

TEST(Recovery, AJournalThatIsNoRegularFileIsRefusedWithoutWaiting) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs of Linux";
#else
  // /dev/zero never ends, and opening a FIFO would wait for a writer that never comes and hold the
  // start of the program (it comes last, so that a failure stops the test before it can wait).
  test::GameFolders g;
  write_text_file(g.mods / "a.pak.kdx_tmp_1_1", "x");
  // The link to /dev/zero is tried only where links can be made. The FIFO case runs either way.
  if (test::make_symlink("/dev/zero", g.journal)) {
    auto report = g.manager.recover_pending_journal();
    ASSERT_FALSE(report);
    ASSERT_EQ(report.error().message(), "I/O error: not a regular file");
    std::filesystem::remove(g.journal);
  }
  ASSERT_EQ(::mkfifo(g.journal.c_str(), 0600), 0);
  auto report = g.manager.recover_pending_journal();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "I/O error: not a regular file");
  EXPECT_TRUE(std::filesystem::is_fifo(g.journal));
  EXPECT_EQ(entries(g.mods), 1u);
#endif
}

TEST(Recovery, AJournalLargerThanAnyTransactionWritesIsNotReadWhole) {
  test::GameFolders g;
  // A journal of exactly kJournalMaxBytes is still read; its spaces fail as JSON. One byte more is
  // refused with file_too_large before parsing, and recovery returns that same error.
  write_text_file(g.journal, std::string(kJournalMaxBytes, ' '));
  auto at_limit = read_journal_file(g.journal);
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error().kind, CoreError::Kind::Json);
  write_text_file(g.journal, std::string(kJournalMaxBytes + 1, ' '));
  auto over = read_journal_file(g.journal);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), CoreError::io(std::make_error_code(std::errc::file_too_large)));
  EXPECT_EQ(g.manager.recover_pending_journal().error(), over.error());
}

// In StagingFiles no target has been touched yet. Both temporaries are deleted and a.pak keeps its
// old content. b never existed, so only a.pak is left.
TEST(Recovery, StagingDeletesTemporariesAndLeavesTargets) {
  test::GameFolders g;
  auto a = tracked(g.mods / "a.pak", true, "1_2", nullptr);
  auto b = tracked(g.mods / "b.pak", false, "1_3", nullptr);
  write_text_file(g.mods / "a.pak", "old a");
  write_text_file(*a.tmp_path, "new a");
  write_text_file(*b.tmp_path, "new b");
  store(g.journal, journal_in(JournalState::StagingFiles, {a, b}));
  auto report = g.manager.recover_pending_journal();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(*report, (RecoveryReport{2, 0, 0, true, true, false}));
  EXPECT_EQ(entries(g.mods), 1u);
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "old a");
  EXPECT_FALSE(std::filesystem::exists(g.journal));
}

TEST(Recovery, RebuildingRegistryRestoresBackupsAndDropsRegistryTemporaries) {
  test::GameFolders g;
  auto a = tracked(g.mods / "a.pak", true, nullptr, "1_2");
  auto n = tracked(g.mods / "n.pak", false, nullptr, nullptr);
  auto r = tracked(g.mods / "r.pak", true, "1_4", nullptr);
  write_text_file(g.mods / "a.pak", "new a");
  write_text_file(*a.backup_path, "old a");
  write_text_file(g.mods / "n.pak", "added");
  write_text_file(g.mods / "r.pak", "old r");
  write_text_file(*r.tmp_path, "new r");
  // The second pass runs over what the first left, where the backup, the new file and the
  // temporary are already gone. Its identical result shows that a roll-back tolerates files that
  // no longer exist.
  for (auto state : {JournalState::RebuildingRegistry, JournalState::RollingBack}) {
    store(g.journal, journal_in(state, {a, n}, {r}));
    auto report = g.manager.recover_pending_journal();
    ASSERT_TRUE(report) << report.error().message();
    if (state == JournalState::RebuildingRegistry) {
      // Traced: r's temporary is deleted, a's backup is restored and n, which was new, is removed,
      // so each count is one.
      EXPECT_EQ(*report, (RecoveryReport{1, 1, 1, true, true, false}));
    }
    EXPECT_EQ(entries(g.mods), 2u);
    EXPECT_EQ(read_text_file(g.mods / "a.pak"), "old a");
    EXPECT_EQ(read_text_file(g.mods / "r.pak"), "old r");
    EXPECT_FALSE(std::filesystem::exists(g.journal));
  }
}

// Committed keeps the new contents. Only a's backup and stray temporary go, which gives the count
// of 2. r's missing backup is not an error.
TEST(Recovery, CommittedOnlyCleansUp) {
  test::GameFolders g;
  auto a = tracked(g.mods / "a.pak", true, "1_1", "1_2");
  auto r = tracked(g.mods / "r.pak", true, nullptr, "1_3");
  write_text_file(g.mods / "a.pak", "new a");
  write_text_file(*a.backup_path, "old a");
  write_text_file(*a.tmp_path, "stray");
  write_text_file(g.mods / "r.pak", "new r");  // its backup is already gone
  store(g.journal, journal_in(JournalState::Committed, {a}, {r}));
  auto report = g.manager.recover_pending_journal();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (RecoveryReport{2, 0, 0, true, false, true}));
  EXPECT_EQ(entries(g.mods), 2u);
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "new a");
  EXPECT_FALSE(std::filesystem::exists(g.journal));
}

TEST(Recovery, AFailedRestoreStopsAndASecondRunFinishes) {
  test::GameFolders g;
  auto a = tracked(g.mods / "a.pak", true, nullptr, "1_2");
  auto b = tracked(g.mods / "b.pak", true, "1_3", "1_4");
  write_text_file(g.mods / "a.pak", "new a");
  write_text_file(*a.backup_path, "old a");
  write_text_file(g.mods / "b.pak", "new b");
  write_text_file(*b.backup_path, "old b");
  write_text_file(*b.tmp_path, "stray b");
  store(g.journal, journal_in(JournalState::SwappingRegistry, {a, b}));
  // Makes the rename of b's backup fail, as if another program held it open.
  test::FailingFileOps held_open(FileOpKind::Rename, b.backup_path->filename().string());
  auto first = g.manager.recover_pending_journal(held_open);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, CoreError::Kind::Io);
  EXPECT_TRUE(std::filesystem::exists(g.journal));
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "old a");  // done before the failure stays done

  // The run without the fault finishes. It counts only b's restore: a was restored and b's stray
  // temporary removed by the first run.
  auto second = g.manager.recover_pending_journal();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (RecoveryReport{0, 1, 0, true, true, false}));
  EXPECT_EQ(read_text_file(g.mods / "b.pak"), "old b");
  EXPECT_EQ(entries(g.mods), 2u);
  EXPECT_FALSE(std::filesystem::exists(g.journal));
}

TEST(Recovery, AFolderAtANamedPathStopsARollBack) {
  test::GameFolders g;
  // n.pak did not exist before, so roll-back must remove it. A non-empty folder at that name makes
  // the removal fail, and the journal is kept.
  std::filesystem::create_directories(g.mods / "n.pak" / "inside");
  store(g.journal, journal_in(JournalState::SwappingFiles, {tracked(g.mods / "n.pak", false, nullptr, nullptr)}));
  auto report = g.manager.recover_pending_journal();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, CoreError::Kind::Io);
  EXPECT_TRUE(std::filesystem::exists(g.journal));
}

TEST(Recovery, RefusesJournalsThatNamePathsOutsideItsFolders) {
  struct Case {
    const char* what;
    std::function<TrackedFile(const test::GameFolders&)> entry;
  };
  // Each case names one path that recovery must not touch. Some point outside the game, some at
  // the journal or the ~mods folder itself, some into a folder below ~mods, and some are
  // temporaries or backups that do not follow the target's own name and mark.
  const Case cases[] = {
      {"target outside", [](const auto& g) { return tracked(g.root / "victim", false, nullptr, nullptr); }},
      {"target climbing out",
       [](const auto& g) { return tracked(g.mods / ".." / ".." / ".." / ".." / "victim", false, nullptr, nullptr); }},
      {"target is the ~mods folder", [](const auto& g) { return tracked(g.mods, false, nullptr, nullptr); }},
      {"target is the journal", [](const auto& g) { return tracked(g.journal, false, nullptr, nullptr); }},
      {"temporary elsewhere",
       [](const auto& g) {
         auto f = tracked(g.mods / "a.pak", true, nullptr, nullptr);
         f.tmp_path = g.root / "victim";
         return f;
       }},
      {"temporary of another name",
       [](const auto& g) {
         auto f = tracked(g.mods / "a.pak", true, nullptr, nullptr);
         f.tmp_path = g.mods / "other.pak";
         return f;
       }},
      {"backup without a stamp",
       [](const auto& g) {
         auto f = tracked(g.mods / "a.pak", true, nullptr, nullptr);
         f.backup_path = g.mods / "a.pak.kdx_bak_";
         return f;
       }},
      {"backup with the temporary's mark",
       [](const auto& g) {
         auto f = tracked(g.mods / "a.pak", true, nullptr, nullptr);
         f.backup_path = g.mods / "a.pak.kdx_tmp_1_2";
         return f;
       }},
      {"a second ~mods folder",
       [](const auto& g) { return tracked(g.root / "other" / "~mods" / "victim", false, nullptr, nullptr); }},
      {"a folder whose name only ends in ~mods",
       [](const auto& g) { return tracked(g.root / "x~mods" / "victim", false, nullptr, nullptr); }},
      {"a target below ~mods",
       [](const auto& g) { return tracked(g.mods / "sub" / "victim", false, nullptr, nullptr); }}};
  // All checks come before any action. The legitimate n.pak entry survives, and ~mods still holds
  // its four files: a.pak, other.pak, the temporary and n.pak.
  for (const auto& c : cases) {
    test::GameFolders g;
    write_text_file(g.root / "victim", "keep me");
    write_text_file(g.mods / "a.pak", "keep me too");
    write_text_file(g.mods / "other.pak", "and me");
    write_text_file(g.mods / "a.pak.kdx_tmp_1_2", "and me");
    // A legitimate entry first: it must not be acted on either.
    auto fine = tracked(g.mods / "n.pak", false, nullptr, nullptr);
    write_text_file(g.mods / "n.pak", "new");
    store(g.journal, journal_in(JournalState::SwappingRegistry, {fine, c.entry(g)}));
    auto report = g.manager.recover_pending_journal();
    ASSERT_FALSE(report) << c.what;
    EXPECT_EQ(report.error().kind, CoreError::Kind::Journal) << c.what;
    EXPECT_TRUE(report.error().message().starts_with("journal error: refusing to recover")) << c.what;
    EXPECT_EQ(read_text_file(g.root / "victim"), "keep me") << c.what;
    EXPECT_EQ(entries(g.mods), 4u) << c.what;
    EXPECT_TRUE(std::filesystem::exists(g.journal)) << c.what;
  }
}

// The game's folder may have moved to another Steam library, or be reached through another link of
// the same Steam root, after the journal was written: its own ~mods is recovered all the same.
TEST(Recovery, AcceptsTheJournalsOwnModsFolderUnderAnotherPath) {
  struct Case {
    const char* what;
    // None when the folder cannot be made.
    std::function<std::optional<std::filesystem::path>(const test::GameFolders&)> journal_mods;
  };
  const Case cases[] = {
      {"the ~mods of an older library that is still there",
       [](const auto& g) { return g.root / "old_library" / "acr" / "Content" / "Paks" / "~mods"; }},
      {"the current ~mods through a link",
       [](const auto& g) -> std::optional<std::filesystem::path> {
         if (!test::make_symlink(g.root / "game", g.root / "library_link")) return std::nullopt;
         return g.root / "library_link" / "acr" / "Content" / "Paks" / "~mods";
       }},
  };
  // Set when the link case cannot run. The skip is reported only at the end, so the remaining
  // cases still run.
  bool without_links = false;
  for (const auto& c : cases) {
    test::GameFolders g;
    auto journal_mods = c.journal_mods(g);
    if (!journal_mods) {
      without_links = true;
      continue;
    }
    const auto mods = *journal_mods;
    // The journal's ~mods folder lies outside g.mods, under the path the journal recorded.
    std::filesystem::create_directories(mods);
    auto a = tracked(mods / "a.pak", true, nullptr, "1_2");
    auto n = tracked(mods / "n.pak", false, "1_3", nullptr);
    write_text_file(mods / "a.pak", "new a");
    write_text_file(*a.backup_path, "old a");
    write_text_file(mods / "n.pak", "added");
    write_text_file(*n.tmp_path, "stray");
    // A card record in the data folder is also new. With n it makes two new files removed, the
    // last count below.
    auto record = tracked(g.data / "kdx_cards" / "alpha.json", false, nullptr, nullptr);
    write_text_file(record.final_path, "{}");
    store(g.journal, journal_in(JournalState::SwappingRegistry, {a, n}, {record}));
    auto report = g.manager.recover_pending_journal();
    ASSERT_TRUE(report) << c.what << ": " << report.error().message();
    EXPECT_EQ(*report, (RecoveryReport{1, 1, 2, true, true, false})) << c.what;
    EXPECT_EQ(read_text_file(mods / "a.pak"), "old a") << c.what;
    EXPECT_EQ(entries(mods), 1u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(record.final_path)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(g.journal)) << c.what;
  }

  // The library the game left is gone: nothing is there to restore, and the journal stops blocking.
  test::GameFolders g;
  auto gone = g.root / "removed_library" / "acr" / "Content" / "Paks" / "~mods";
  store(g.journal, journal_in(JournalState::SwappingRegistry, {tracked(gone / "a.pak", true, "1_1", "1_2")}));
  auto report = g.manager.recover_pending_journal();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(*report, (RecoveryReport{0, 0, 0, true, true, false}));
  EXPECT_FALSE(std::filesystem::exists(g.journal));
  // The skip comes after all other checks, so only the link case is reported as left out.
  if (without_links) GTEST_SKIP() << "this system does not let the test make links: the case of a link was left out";
}

TEST(Recovery, AcceptsTargetsInTheDataFolder) {
  test::GameFolders g;
  // A target in the data folder is accepted as well as one in ~mods, and since it is new it is
  // removed.
  auto record = tracked(g.data / "kdx_cards" / "alpha.json", false, nullptr, nullptr);
  write_text_file(record.final_path, "{}");
  store(g.journal, journal_in(JournalState::SwappingRegistry, {record}));
  auto report = g.manager.recover_pending_journal();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->new_files_removed, 1u);
  EXPECT_FALSE(std::filesystem::exists(record.final_path));
}

}  // namespace
}  // namespace kdx
