/*
 * Tests the transaction journal through its whole life. begin_transaction writes a Preparing
 * record, and the two staging calls copy files into temporaries beside their targets.
 * swap_staged_files and swap_registry_files then move those temporaries into place and keep
 * backups, and commit_transaction deletes the backups and the journal. After each step the journal
 * is read back from disk with journal_on_disk and compared with tx->record, so the durable state
 * is checked and not only the in-memory one. HookFileOps intercepts chosen file operations to
 * inject races, full disks or undeletable files, and recover_journal shows that a journal left
 * behind is enough to roll back.
 */
#include "core/manager/journal.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/try.hpp"
#include "core/manager/recovery.hpp"
#include "support/file_faults.hpp"
#include "support/files.hpp"
#include "support/game_folders.hpp"

namespace kdx {
namespace {

using test::read_text_file;
using test::write_text_file;

// Reads the journal as raw bytes and parses it. A parse failure is a non-fatal test failure, and
// the empty default record is returned so that later comparisons fail instead of crashing.
JournalRecord journal_on_disk(const std::filesystem::path& journal) {
  auto text = read_text_file(journal);
  auto record = parse_journal_record(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(record) << record.error().message();
  return record.value_or(JournalRecord{});
}

// Counts direct entries of a folder, files and subfolders alike, without recursing; tests use it
// to show that no temporary or backup was left behind.
std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

using test::HookFileOps;

TEST(JournalBegin, WritesAPreparingJournalWithEmptyLists) {
  test::GameFolders g;
  auto tx = begin_transaction(g.journal, JournalOperation::Remove, "alpha");
  ASSERT_TRUE(tx) << tx.error().message();
  auto record = journal_on_disk(g.journal);
  EXPECT_EQ(record, tx->record);
  EXPECT_EQ(record.state, JournalState::Preparing);
  EXPECT_EQ(record.operation, JournalOperation::Remove);
  EXPECT_EQ(record.stage_id, "alpha");
  // Transaction ids carry a fixed "tx_" prefix; the rest is not checked.
  EXPECT_TRUE(record.tx_id.starts_with("tx_"));
  // Only checks that the creation time is a plausible current Unix time, later than a fixed past
  // point, not an exact value.
  EXPECT_GT(record.created_at_unix, 1700000000u);
  // Checks the exact serialized text: empty file lists are written as empty arrays with two-space
  // indentation, not left out.
  EXPECT_NE(read_text_file(g.journal).find("\"staged_files\": [],\n  \"registry_files\": [],"), std::string::npos);
  EXPECT_EQ(entries(g.data), 2u);  // the journal and the staging folder; no temporary left
}

TEST(JournalBegin, RefusesAnExistingJournalFileOrFolderAndLeavesItAlone) {
  // Runs once with a plain file and once with a folder at the journal path, since either one must
  // block a new transaction.
  for (bool as_folder : {false, true}) {
    test::GameFolders g;
    if (as_folder)
      std::filesystem::create_directories(g.journal / "inside");
    else
      write_text_file(g.journal, "not even json");
    auto tx = begin_transaction(g.journal, JournalOperation::Install, "alpha");
    ASSERT_FALSE(tx);
    EXPECT_EQ(tx.error().message(), "journal error: existing journal found at " + g.journal.string() +
                                        "; run recover_journal() before starting a new transaction");
    // The folder and its contents survive the refusal untouched.
    EXPECT_EQ(as_folder, std::filesystem::is_directory(g.journal / "inside"));
    if (!as_folder) {
      EXPECT_EQ(read_text_file(g.journal), "not even json");
    }
    // Only the pre-existing journal path and the staging folder remain, so no temporary of the
    // refused transaction is left.
    EXPECT_EQ(entries(g.data), 2u);
  }
}

TEST(JournalBegin, LosesTheRaceWhenAnotherJournalAppearsDuringTheFirstWrite) {
  test::GameFolders g;
  // Returning an empty error code lets the real rename go ahead, but only after a competing
  // journal has been written. The no-replace rename of our temporary then finds the target taken
  // and must fail instead of overwriting it.
  HookFileOps other_begins_first(FileOpKind::RenameNoReplace, [&](const auto&, const auto&) {
    write_text_file(g.journal, "the other transaction's journal");
    return std::error_code{};
  });
  auto tx = begin_transaction(g.journal, JournalOperation::Install, "alpha", other_begins_first);
  ASSERT_FALSE(tx);
  EXPECT_EQ(tx.error().kind, CoreError::Kind::Journal);
  EXPECT_EQ(read_text_file(g.journal), "the other transaction's journal");
  EXPECT_EQ(entries(g.data), 2u);  // our temporary is gone
}

// A journal write on a full data folder fails without leaving its temporary there, whether it is
// the first write (nothing begins) or a later one (the journal keeps its last state).
TEST(JournalBegin, AJournalWriteOnAFullDiskLeavesNoTemporary) {
  // With first_write true, begin_transaction's own journal write fails. With false, begin succeeds
  // and the next journal write, made while staging, fails.
  for (bool first_write : {true, false}) {
    SCOPED_TRACE(first_write ? "the first write" : "a later write");
    test::GameFolders g;
    write_text_file(g.staging / "r.pak", "new r");
    bool full = first_write;
    HookFileOps data_folder_full(FileOpKind::Write, [&](const std::filesystem::path& path, const auto&) {
      // Only journal temporaries fail, so staged payload copies are unaffected by the simulated
      // full disk.
      bool journal_temp = path.filename().string().starts_with("journal.json.kdx_tmp_");
      return full && journal_temp ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    auto begin_and_stage = [&]() -> CoreResult<void> {
      auto tx = KDX_TRY(begin_transaction(g.journal, JournalOperation::Remove, "alpha", data_folder_full));
      // From here every journal write fails, so staging the registry file fails when it updates
      // the journal.
      full = true;
      KDX_TRY(stage_registry_file_into_journal(tx, g.staging / "r.pak", g.mods / "r.pak"));
      return {};
    };
    auto failed = begin_and_stage();
    ASSERT_FALSE(failed);
    // When begin had succeeded, the journal still holds its earlier Preparing state and not a
    // partly written one.
    if (!first_write) EXPECT_EQ(journal_on_disk(g.journal).state, JournalState::Preparing);
    // The error names the journal temporary, whose prefix is journal.json.kdx_tmp_ in the data
    // folder.
    EXPECT_TRUE(failed.error().message().starts_with("I/O error: '" + (g.data / "journal.json.kdx_tmp_").string()))
        << failed.error().message();
    EXPECT_EQ(entries(g.data), first_write ? 1u : 2u);  // the staging folder, and the journal once begun
  }
}

// The hook runs when the payload temporary is created and snapshots the journal at that moment.
// This proves the entry, with its temporary path and expected digest, was on disk before any byte
// was copied.
TEST(JournalStage, NamesTheTemporaryBeforeCopyingAndKeepsTheDigestReadBack) {
  test::GameFolders g;
  write_text_file(g.staging / "a.pak", "payload a");
  write_text_file(g.mods / "a.pak", "old a");
  auto digest = sha256_hex(std::string_view("payload a"));
  std::string expected_upper;
  for (char c : digest) expected_upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::optional<JournalRecord> at_copy;
  HookFileOps watch(FileOpKind::CreateFile, [&](const std::filesystem::path& path, const auto&) {
    if (path.filename().string().starts_with("a.pak.kdx_tmp_")) at_copy = journal_on_disk(g.journal);
    return std::error_code{};
  });
  auto tx = begin_stage_transaction(g.journal, JournalOperation::Update, StageManifest{.stage_id = "alpha"}, watch);
  ASSERT_TRUE(tx);
  // The temporary sits in the mods folder beside its target, and the target keeps its old contents
  // until the swap.
  auto temp = stage_file_into_journal(*tx, g.staging / "a.pak", g.mods / "a.pak", expected_upper);
  ASSERT_TRUE(temp) << temp.error().message();
  EXPECT_EQ(temp->parent_path(), g.mods);
  EXPECT_TRUE(temp->filename().string().starts_with("a.pak.kdx_tmp_"));
  EXPECT_EQ(read_text_file(*temp), "payload a");
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "old a");

  ASSERT_TRUE(at_copy);
  EXPECT_EQ(at_copy->state, JournalState::StagingFiles);
  ASSERT_EQ(at_copy->staged_files.size(), 1u);
  EXPECT_EQ(at_copy->staged_files[0].tmp_path, *temp);
  EXPECT_EQ(at_copy->staged_files[0].sha256, expected_upper);
  // existed_before is true because mods/a.pak was present when the entry was recorded.
  EXPECT_TRUE(at_copy->staged_files[0].existed_before);

  auto after = journal_on_disk(g.journal);
  EXPECT_EQ(after.staged_files[0].sha256, digest);
  EXPECT_EQ(after.stage_id, "alpha");
  EXPECT_EQ(after.operation, JournalOperation::Update);
}

TEST(JournalStage, AFailedCopyLeavesTheEntryForRecovery) {
  test::GameFolders g;
  write_text_file(g.staging / "a.pak", "payload a");
  auto tx = begin_transaction(g.journal, JournalOperation::Install, "alpha");
  ASSERT_TRUE(tx);
  auto wrong = std::string(64, '0');
  // The expected digest does not match the payload, so the copy is rejected after its journal
  // entry was written.
  auto temp = stage_file_into_journal(*tx, g.staging / "a.pak", g.mods / "a.pak", wrong);
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error().kind, CoreError::Kind::IntegrityMismatch);
  auto record = journal_on_disk(g.journal);
  ASSERT_EQ(record.staged_files.size(), 1u);
  EXPECT_TRUE(record.staged_files[0].tmp_path);
  EXPECT_EQ(record.staged_files[0].sha256, wrong);
  EXPECT_FALSE(record.staged_files[0].existed_before);
  EXPECT_EQ(entries(g.mods), 0u);  // the mismatching copy was deleted
  // Recovery uses the entry left behind to roll back, then deletes the journal.
  auto report = recover_journal(g.journal, g.mods);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->rolled_back);
  EXPECT_FALSE(std::filesystem::exists(g.journal));
}

TEST(JournalSwap, ReplacesKeepsBackupsAndIsHarmlessToRepeat) {
  test::GameFolders g;
  write_text_file(g.staging / "a.pak", "new a");
  write_text_file(g.staging / "b.pak", "new b");
  write_text_file(g.staging / "c.pak", "new c");
  write_text_file(g.mods / "a.pak", "old a");  // replaced
  write_text_file(g.mods / "c.pak", "old c");  // deleted by someone else before the swap
  auto tx = begin_transaction(g.journal, JournalOperation::Update, "alpha");
  ASSERT_TRUE(tx);
  for (auto name : {"a.pak", "b.pak", "c.pak"})
    ASSERT_TRUE(stage_file_into_journal(*tx, g.staging / name, g.mods / name, std::nullopt));
  std::filesystem::remove(g.mods / "c.pak");
  ASSERT_TRUE(swap_staged_files(*tx));

  auto record = journal_on_disk(g.journal);
  EXPECT_EQ(record, tx->record);
  EXPECT_EQ(record.state, JournalState::RebuildingRegistry);
  const auto& files = record.staged_files;
  // After the swap no entry still names a temporary.
  for (const auto& f : files) EXPECT_FALSE(f.tmp_path);
  ASSERT_TRUE(files[0].backup_path);
  EXPECT_EQ(read_text_file(*files[0].backup_path), "old a");
  EXPECT_TRUE(files[0].backup_path->filename().string().starts_with("a.pak.kdx_bak_"));
  EXPECT_FALSE(files[1].backup_path);
  EXPECT_FALSE(files[2].backup_path);
  EXPECT_TRUE(files[2].existed_before);
  for (auto [name, text] : {std::pair{"a.pak", "new a"}, {"b.pak", "new b"}, {"c.pak", "new c"}})
    EXPECT_EQ(read_text_file(g.mods / name), text);
  // Three new files plus the backup of a.pak.
  EXPECT_EQ(entries(g.mods), 4u);

  ASSERT_TRUE(swap_staged_files(*tx));  // nothing left to move
  EXPECT_EQ(entries(g.mods), 4u);
  // Repeating the swap leaves every recorded entry as it was.
  EXPECT_EQ(journal_on_disk(g.journal).staged_files, files);
}

TEST(JournalSwap, RegistrySwapEndsInSwappingRegistryAndARemovalKeepsNoPayload) {
  test::GameFolders g;
  write_text_file(g.staging / "r.utoc", "new utoc");
  write_text_file(g.mods / "r.utoc", "old utoc");
  auto tx = begin_transaction(g.journal, JournalOperation::Remove, "alpha");
  ASSERT_TRUE(tx);
  ASSERT_TRUE(stage_registry_file_into_journal(*tx, g.staging / "r.utoc", g.mods / "r.utoc"));
  // Staging a registry file moves the journal to RebuildingRegistry even though no payload swap
  // took place.
  EXPECT_EQ(journal_on_disk(g.journal).state, JournalState::RebuildingRegistry);
  ASSERT_TRUE(swap_registry_files(*tx));
  auto record = journal_on_disk(g.journal);
  EXPECT_EQ(record.state, JournalState::SwappingRegistry);
  // A Remove staged no payload files, so the payload list stays empty.
  EXPECT_TRUE(record.staged_files.empty());
  ASSERT_EQ(record.registry_files.size(), 1u);
  EXPECT_TRUE(record.registry_files[0].backup_path);
  EXPECT_EQ(read_text_file(g.mods / "r.utoc"), "new utoc");
}

// Runs the full order begin, stage, swap, stage registry, swap registry, commit. The commit
// removes the journal and both backups.
TEST(JournalCommit, LeavesOnlyTheNewFiles) {
  test::GameFolders g;
  write_text_file(g.staging / "a.pak", "new a");
  write_text_file(g.staging / "r.pak", "new r");
  write_text_file(g.mods / "a.pak", "old a");
  write_text_file(g.mods / "r.pak", "old r");
  auto tx = begin_transaction(g.journal, JournalOperation::Update, "alpha");
  ASSERT_TRUE(tx);
  ASSERT_TRUE(stage_file_into_journal(*tx, g.staging / "a.pak", g.mods / "a.pak"));
  ASSERT_TRUE(swap_staged_files(*tx));
  ASSERT_TRUE(stage_registry_file_into_journal(*tx, g.staging / "r.pak", g.mods / "r.pak"));
  ASSERT_TRUE(swap_registry_files(*tx));
  ASSERT_TRUE(commit_transaction(std::move(*tx)));
  EXPECT_FALSE(std::filesystem::exists(g.journal));
  EXPECT_EQ(entries(g.mods), 2u);
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "new a");
  EXPECT_EQ(read_text_file(g.mods / "r.pak"), "new r");
}

// The player may have marked a file read-only, which Windows refuses to delete: once the commit
// has made it the transaction's backup, it is the program's own and goes all the same. A backup
// that still cannot be deleted comes back from the commit, for the result to name.
TEST(JournalCommit, DeletesReadOnlyBackupsAndReturnsThoseThatStay) {
  test::GameFolders g;
  for (auto name : {"a.pak", "b.pak"}) {
    write_text_file(g.staging / name, std::string("new ") + name);
    write_text_file(g.mods / name, std::string("old ") + name);
    // Clears owner write permission on each original, which later becomes a backup.
    std::filesystem::permissions(g.mods / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  }
  // Fails removal only for b's backup, so a's read-only backup is still deleted while b's stays.
  HookFileOps held(FileOpKind::Remove, [](const std::filesystem::path& path, const auto&) {
    bool b_backup = path.filename().string().starts_with("b.pak.kdx_bak_");
    return b_backup ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  auto tx = begin_transaction(g.journal, JournalOperation::Update, "alpha", held);
  ASSERT_TRUE(tx);
  for (auto name : {"a.pak", "b.pak"}) ASSERT_TRUE(stage_file_into_journal(*tx, g.staging / name, g.mods / name));
  ASSERT_TRUE(swap_staged_files(*tx));
  // Copied before the transaction is moved into commit_transaction, after which tx must not be
  // read.
  const auto b_backup = tx->record.staged_files[1].backup_path;
  ASSERT_TRUE(b_backup);
  auto kept = commit_transaction(std::move(*tx));
  ASSERT_TRUE(kept) << kept.error().message();
  // The commit still succeeds and returns the backup it could not delete.
  EXPECT_EQ(*kept, std::vector<std::filesystem::path>{*b_backup});
  EXPECT_EQ(read_text_file(*b_backup), "old b.pak");
  EXPECT_FALSE(std::filesystem::exists(g.journal));
  EXPECT_EQ(entries(g.mods), 3u) << "the two new files and the backup that stayed";
  EXPECT_EQ(read_text_file(g.mods / "a.pak"), "new a.pak");
  // Gives write permission back so the temporary game folders can be cleaned up.
  std::filesystem::permissions(*b_backup, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST(JournalCommit, AnUnwritableCommitKeepsTheJournalForARollBack) {
  test::GameFolders g;
  write_text_file(g.staging / "r.pak", "new r");
  write_text_file(g.mods / "r.pak", "old r");
  bool refuse = false;
  // The refusal is enabled only just before the commit, so every earlier journal write succeeds.
  HookFileOps journal_full(FileOpKind::CreateFile, [&](const std::filesystem::path& path, const auto&) {
    bool journal_temp = path.filename().string().starts_with("journal.json.kdx_tmp_");
    return refuse && journal_temp ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  auto tx = begin_transaction(g.journal, JournalOperation::Remove, "alpha", journal_full);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(stage_registry_file_into_journal(*tx, g.staging / "r.pak", g.mods / "r.pak"));
  ASSERT_TRUE(swap_registry_files(*tx));
  refuse = true;
  auto committed = commit_transaction(std::move(*tx));
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().kind, CoreError::Kind::Io);
  // The journal keeps its SwappingRegistry state, which recovery uses to put the backup back.
  EXPECT_EQ(journal_on_disk(g.journal).state, JournalState::SwappingRegistry);
  auto report = recover_journal(g.journal, g.mods);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->backups_restored, 1u);
  EXPECT_EQ(read_text_file(g.mods / "r.pak"), "old r");
  // After rollback only the original r.pak remains; the new file and its backup are gone.
  EXPECT_EQ(entries(g.mods), 1u);
}

// Drives an update of two payload files and three registry files, then recovers.
void run_update(FileOps& ops, const test::GameFolders& g, bool commit) {
  // ASSERT macros in a void function return from it on failure, so a failed step stops the update
  // there.
  auto tx = begin_transaction(g.journal, JournalOperation::Update, "alpha", ops);
  ASSERT_TRUE(tx) << tx.error().message();
  for (auto name : {"a.pak", "b.pak"}) ASSERT_TRUE(stage_file_into_journal(*tx, g.staging / name, g.mods / name));
  ASSERT_TRUE(swap_staged_files(*tx));
  for (auto name : {"r.pak", "r.utoc", "r.ucas"})
    ASSERT_TRUE(stage_registry_file_into_journal(*tx, g.staging / name, g.mods / name));
  ASSERT_TRUE(swap_registry_files(*tx));
  // Without a commit the transaction stays in SwappingRegistry for the caller's recovery to roll
  // back.
  if (commit) {
    ASSERT_TRUE(commit_transaction(std::move(*tx)));
  }
}

TEST(JournalDurability, EveryStepIsOnDiskBeforeTheNextDependsOnIt) {
  // Both a committed and an unfinished update are audited, and the recovery that follows each one
  // is audited too.
  for (bool commit : {true, false}) {
    test::GameFolders g;
    for (auto name : {"a.pak", "b.pak", "r.pak", "r.utoc", "r.ucas"}) write_text_file(g.staging / name, name);
    // Only some targets exist beforehand, so the run covers both replacements with backups and
    // fresh creations.
    for (auto name : {"a.pak", "r.pak", "r.utoc"}) write_text_file(g.mods / name, "old");
    test::DurabilityAuditor during(g.journal, {g.mods});
    run_update(during, g, commit);
    EXPECT_EQ(during.violations, std::vector<std::string>{}) << "commit " << commit;
    test::DurabilityAuditor recovering(g.journal, {g.mods});
    ASSERT_TRUE(recover_journal(g.journal, g.mods, recovering));
    EXPECT_EQ(recovering.violations, std::vector<std::string>{}) << "commit " << commit;
  }
}

TEST(JournalDurability, TheAuditorSeesAChangeWithoutAJournal) {
  test::GameFolders g;
  write_text_file(g.mods / "a.pak", "a");
  test::DurabilityAuditor auditor(g.journal, {g.mods});
  // A rename done straight through the auditor, with no journal on disk, must be reported.
  ASSERT_TRUE(auditor.rename(g.mods / "a.pak", g.mods / "a.pak.kdx_bak_1_1"));
  EXPECT_EQ(auditor.violations.size(), 2u);  // no durable journal, and no journal naming the backup
}

}  // namespace
}  // namespace kdx
