/*
 * Tests `refresh` of the manager app: how the game folder is chosen and stored, how
 * installed-stage records become stage rows, and how ~mods contents give foreign items, a
 * competing registry and legacy rows. It also covers how damaged records, unlistable record
 * folders and pending or unreadable journals are reported without deleting anything. The `Refresh`
 * fixture adds `row()`, which checks the index with `at()`, so a missing row fails the test
 * instead of reading past the end.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/state/manager_app.hpp"
#include "app_fixture.hpp"
#include "base/digest.hpp"
#include "base/path_text.hpp"
#include "core/manager/journal.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/records/build_number.hpp"
#include "platform/disk_space.hpp"
#include "support/files.hpp"
#include "support/links.hpp"
#include "support/system_texts.hpp"
#include "support/zip_writer.hpp"

namespace kdx {
namespace {

using test::write_text_file;

class Refresh : public ::testing::Test, protected test::AppFixture {
 protected:
  const StageRow& row(std::size_t index) const { return app.state.stage_rows.at(index); }
};

// The first refresh takes the game folder from the locate service along with its build and volume,
// and writes it into settings.json.
TEST_F(Refresh, SteamsGameIsChosenAndStoredOnceWithItsBuildAndVolume) {
  app.refresh();
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
  EXPECT_EQ(app.state.game_root, game_root());
  EXPECT_EQ(app.state.mods_dir, mods());
  EXPECT_EQ(app.state.game_build, "20011234");
  EXPECT_EQ(app.state.free_space, 5000000000u);
  EXPECT_FALSE(app.state.game_running);
  EXPECT_EQ(app.state.game_drive, volume_display_name(system_path_style(), *volume_root(mods())));
  EXPECT_TRUE(app.state.stage_rows.empty());
  EXPECT_EQ(load_settings_file(data() / "settings.json").settings.game_root, game_root());

  // The stored root is unchanged: the settings file is not written again.
  std::filesystem::remove(data() / "settings.json");
  app.refresh();
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));
}

// A stored game root with the acr/Content/Paks folders is kept even though it gives no build.
// Because it is already the stored value, settings are not rewritten.
TEST_F(Refresh, AStoredFolderWinsWhileItHoldsTheContainersButHasNoBuild) {
  auto own = data().parent_path() / "own copy";
  std::filesystem::create_directories(own / "acr" / "Content" / "Paks");
  app.settings.game_root = own;
  app.refresh();
  EXPECT_EQ(app.state.game_root, own);
  EXPECT_EQ(app.state.game_build, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));

  // Without its containers the Steam folder takes over and is stored.
  std::filesystem::remove_all(own);
  app.refresh();
  EXPECT_EQ(app.state.game_root, game_root());
  EXPECT_EQ(load_settings_file(data() / "settings.json").settings.game_root, game_root());
}

// With no game found, the screen names where it searched, and the game root, ~mods folder and
// build are cleared. The rows and the stored game root are left untouched.
TEST_F(Refresh, NoGameShowsWhereItLookedAndKeepsTheStoredFolder) {
  app.refresh();
  app.state.stage_rows.push_back(StageRow{"kept"});
  // A locate service that finds nothing, combined with a stored folder that does not exist.
  app.services.locate_game = [] { return std::optional<GameInstall>(); };
  app.settings.game_root = data() / "gone";
  app.refresh();
  EXPECT_EQ(app.state.screen, Screen(Screen::GameNotFound{test::system_text(
                                  "Windows Registry & Steam libraryfolders.vdf",
                                  "Steam folders under the home folder & Steam libraryfolders.vdf")}));
  EXPECT_EQ(app.state.game_root, std::nullopt);
  EXPECT_EQ(app.state.mods_dir, std::nullopt);
  EXPECT_EQ(app.state.game_build, std::nullopt);
  EXPECT_EQ(app.state.stage_rows.size(), 1u);
  EXPECT_EQ(app.settings.game_root, data() / "gone");
}

TEST_F(Refresh, TheFakeProcessTableTellsTheGameRuns) {
  start_game();
  app.refresh();
  EXPECT_TRUE(app.state.game_running);
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{}));
}

// Installs "b" with art approval and a label, and "a" plain. The catalog's versions.json offers a
// later build for "b" only. Rows come out sorted by stage id, so "a" comes first even though it
// was installed second.
TEST_F(Refresh, InstalledStagesBecomeRowsWithTheirSizesArtAndCatalogUpdates) {
  install(pack("b", [](test::TestPack& p) {
    p.add_art_approval();
    p.edit_manifest = [](StageManifest& m) {
      m.display_label = "1.0";
      m.maker_url = "https://maker.example/b";
    };
  }));
  install(pack("a"));
  write_text_file(data() / "trust" / "versions.json",
                  R"({"stages": {"b": {"latest_build": "b4-20261202-1100", "label": "1.1",
                                        "page_url": "https://maker.example/b/1.1"}}})");
  app.refresh();

  ASSERT_EQ(app.state.stage_rows.size(), 2u);
  EXPECT_EQ(row(0).stage_id, "a");
  EXPECT_EQ(row(0).contact_sheet_jpeg, std::nullopt);
  EXPECT_EQ(row(0).update_text, std::nullopt);
  const StageRow& b = row(1);
  EXPECT_EQ(b.stage_id, "b");
  EXPECT_EQ(b.rally_id, "r");
  EXPECT_EQ(b.build_number, "b3-20261201-2015");
  EXPECT_EQ(b.display_label, "1.0");
  EXPECT_EQ(b.maker_url, "https://maker.example/b");
  EXPECT_EQ(b.art_approved_by, "Art Director");
  EXPECT_EQ(b.art_approved_date, "2026-12-01");
  // The update text joins the catalog label and the catalog build as "label (build)".
  EXPECT_EQ(b.update_text, "1.1 (b4-20261202-1100)");
  EXPECT_EQ(b.update_page_url, "https://maker.example/b/1.1");
  EXPECT_TRUE(std::holds_alternative<Unsigned>(b.signature_status));
  EXPECT_FALSE(b.is_legacy);
  ASSERT_TRUE(b.contact_sheet_jpeg);
  auto sheet = manager().contact_sheet_path("b");
  // The row's contact sheet bytes hash to the same value as the sheet file stored for the stage.
  EXPECT_EQ(sha256_hex(b.contact_sheet_jpeg->span()), sha256_of_file(*sheet)->sha256);
  std::uint64_t bytes = 0;
  // The installed size is the sum of the stage's three container files in ~mods.
  for (const char* ext : {".pak", ".utoc", ".ucas"}) bytes += std::filesystem::file_size(mods() / (std::string("zz_kdx_r_b_P") + ext));
  EXPECT_EQ(b.installed_bytes, bytes);
  ASSERT_TRUE(b.length_km);
}

// The record lists a path climbing out of ~mods next to a real container. Only the real
// container's size counts, so the 5000-byte outside file adds nothing.
TEST_F(Refresh, ARecordNamingAFileOutsideModsAddsNothing) {
  install(pack("s"));
  auto record_path = *manager().card_record_path("s");
  auto record = *parse_installed_stage_record(test::to_bytes(test::read_text_file(record_path)));
  record.mod_files = {"../outside.pak", "zz_kdx_r_s_P.pak"};
  write_text_file(record_path, *record.to_pretty_json());
  write_text_file(mods().parent_path() / "outside.pak", std::string(5000, 'x'));
  app.refresh();
  ASSERT_EQ(app.state.stage_rows.size(), 1u);
  EXPECT_EQ(row(0).installed_bytes, std::filesystem::file_size(mods() / "zz_kdx_r_s_P.pak"));
}

TEST_F(Refresh, ADamagedRecordIsNamedInTheNoticeAndTheOtherStagesStayListed) {
  install(pack("s"));
  install(pack("t"));
  const auto broken = manager().cards_dir() / "broken.json";
  write_text_file(broken, "{");
  // An earlier notice is kept in front, with " | " between it and the damaged-record text.
  app.state.status_notice = "Settings notice";
  app.refresh();
  ASSERT_EQ(app.state.stage_rows.size(), 2u);
  EXPECT_EQ(row(0).stage_id, "s");
  EXPECT_EQ(row(1).stage_id, "t");
  ASSERT_TRUE(app.state.status_notice);
  const std::string notice = *app.state.status_notice;
  EXPECT_EQ(notice.rfind("Settings notice | Installed-stage record " + path_display_text(broken) + " is damaged (JSON error: ", 0),
            0u)
      << notice;
  EXPECT_NE(notice.find("no install, removal or REBUILD REGISTRY can start until that file is restored or removed."),
            std::string::npos)
      << notice;
  // A second refresh with the same damaged file leaves the notice as it was instead of appending
  // the text again.
  app.refresh();
  EXPECT_EQ(app.state.status_notice, notice) << "a second refresh does not repeat it";
  EXPECT_TRUE(std::filesystem::exists(broken)) << "nothing is deleted";
}

// A records folder that cannot be listed must not look like no stage at all: the stage's files are
// still in ~mods, and the player would believe it lost. The notice names the folder and why; a pack
// is refused with it, installs and removals stop before any journal, and nothing is deleted.
TEST_F(Refresh, ARecordsFolderThatCannotBeListedIsNamedAndNothingIsDeleted) {
  install(pack("s"));
  const auto cards = manager().cards_dir();
  const auto aside = data() / "kept_aside";
  struct Case {
    const char* what;
    std::function<bool()> fail;  // false when this system cannot make the fault
    std::string reason = {};     // what the error says after the folder, where the system does not word it
  };
  const Case cases[] = {
      {"a plain file in its place", [&] { return write_text_file(cards, "x"), true; }},
#ifndef _WIN32
      {"a FIFO in its place", [&] { return ::mkfifo(cards.c_str(), 0600) == 0; }},
#endif
      {"a link to itself", [&] { return test::make_symlink(cards, cards); }},
      // A folder on a drive that is not plugged in.
      {"a link whose target is gone", [&] { return test::make_symlink(data() / "unplugged" / "kdx_cards", cards); },
       "the link's target is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case moves the records folder aside and puts its fault in the same place. A case whose
    // fault the system cannot make skips straight to the restore.
    std::filesystem::rename(cards, aside);
    if (c.fail()) {
      // Listing the records must fail, not return an empty list, and its error must name the
      // folder.
      const auto listed = manager().list_installed_records();
      ASSERT_FALSE(listed) << "an empty list would read as no stage installed";
      EXPECT_NE(listed.error().message().find("'" + path_display_text(cards) + "': "), std::string::npos)
          << listed.error().message();
      if (!c.reason.empty()) {
        EXPECT_EQ(listed.error().message(), fmt::format("I/O error: '{}': {}", path_display_text(cards), c.reason));
      }
      // The same notice comes from refresh and from a pack preview. Removing and installing fail
      // with the listing's error before any journal is written, so the installed containers stay
      // and none of "t" are added.
      const std::string notice = "The installed-stage records cannot be read (" + listed.error().message() +
                                 "): the installed stages are not listed, and no install, removal or REBUILD "
                                 "REGISTRY can start until that folder can be read again. Nothing was deleted.";
      app.state.status_notice.reset();
      app.refresh();
      EXPECT_TRUE(app.state.stage_rows.empty());
      EXPECT_EQ(app.state.status_notice, notice);
      app.state.status_notice.reset();
      app.prepare_pack_preview(pack("t"));
      EXPECT_EQ(app.state.screen, Screen(Screen::Stages{})) << "not a rejected pack";
      EXPECT_EQ(app.state.status_notice, notice);
      const auto removed = remove_stage(manager(), "s", {}, app.services.install);
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error(), listed.error());
      const auto installed = install_or_update_stage(manager(), pack("t"), {}, app.services.install);
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error(), listed.error());
      EXPECT_FALSE(std::filesystem::exists(manager().journal_path())) << "nothing to roll back";
      EXPECT_TRUE(std::filesystem::exists(mods() / "zz_kdx_r_s_P.pak"));
      EXPECT_FALSE(std::filesystem::exists(mods() / "zz_kdx_r_t_P.pak"));
    }
    std::filesystem::remove(cards);
    std::filesystem::rename(aside, cards);
    app.refresh();
    ASSERT_EQ(app.state.stage_rows.size(), 1u) << "every record is kept";
  }
}

// Names with the other registry and daily-list stems, plus one legacy stage container, are written
// as 5-byte files.
TEST_F(Refresh, ModsContentsGiveForeignItemsCompetingRegistryDailyNoticeAndTheLegacyRowLast) {
  install(pack("s"));
  for (const char* name : {"pakchunk99-MorvoRegistry_2_P.utoc", "pakchunk99-MorvoRegistry_2_P.pak",
                           "zz_acrxs_registry_P.pak", "zz_acrdaily_stagelist_9_P.pak", "zz_tellune_registry_P.ucas",
                           "ZZ_Tellune_S_VI5Morvaze_P.pak"})
    write_text_file(mods() / name, "12345");
  // This stem is stored in upper case, yet the foreign item written in lower case is still marked
  // included, so the match ignores case.
  app.settings.included_foreign_stems = {"ZZ_ACRXS_REGISTRY_P"};
  app.refresh();

  ASSERT_EQ(app.state.foreign_items.size(), 2u);
  const ForeignItem& morvo = app.state.foreign_items[0];
  EXPECT_EQ(morvo.stem, "pakchunk99-MorvoRegistry_2_P");
  EXPECT_EQ(morvo.file_count, 2u);
  EXPECT_TRUE(morvo.is_registry);
  EXPECT_FALSE(morvo.included);
  EXPECT_TRUE(morvo.undecided());
  EXPECT_TRUE(app.state.foreign_items[1].included);
  ASSERT_TRUE(app.state.competing_registry);
  EXPECT_EQ(app.state.competing_registry->files,
            (std::vector<std::string>{"pakchunk99-MorvoRegistry_2_P.pak", "pakchunk99-MorvoRegistry_2_P.utoc"}));
  EXPECT_EQ(app.state.competing_registry->mods_dir, mods());
  EXPECT_TRUE(app.state.acr_daily_notice);

  ASSERT_EQ(app.state.stage_rows.size(), 2u);
  EXPECT_EQ(row(0).stage_id, "s");
  const StageRow& legacy = row(1);
  EXPECT_TRUE(legacy.is_legacy);
  // The legacy row's id is the lower-cased stem of its container. Its two 5-byte files, the .pak
  // and the legacy-stage .ucas, give 10 installed bytes.
  EXPECT_EQ(legacy.stage_id, "zz_tellune_s_vi5morvaze_p");
  EXPECT_EQ(legacy.build_number, "legacy-single-stage");
  EXPECT_EQ(legacy.installed_bytes, 10u);

  // Everything cleared away: the next refresh forgets all of it.
  for (const auto& entry : std::filesystem::directory_iterator(mods()))
    if (entry.path().filename().string().rfind("zz_kdx", 0) != 0) std::filesystem::remove(entry.path());
  app.refresh();
  EXPECT_TRUE(app.state.foreign_items.empty());
  EXPECT_EQ(app.state.competing_registry, std::nullopt);
  EXPECT_EQ(app.state.acr_daily_notice, std::nullopt);
  EXPECT_EQ(app.state.stage_rows.size(), 1u);
}

TEST_F(Refresh, APendingJournalShowsRecoveryAndKeepsTheRows) {
  install(pack("s"));
  app.refresh();
  auto rows = app.state.stage_rows;
  // An update journal left in StagingFiles stands for an interrupted operation. The refresh shows
  // recovery with the operation and state names and keeps the rows from before.
  auto tx = begin_transaction(manager().journal_path(), JournalOperation::Update, "s");
  ASSERT_TRUE(tx);
  tx->record.state = JournalState::StagingFiles;
  ASSERT_TRUE(write_journal(*tx));
  app.refresh();
  EXPECT_EQ(app.state.screen,
            Screen(Screen::JournalRecovery{"s", "Update", "StagingFiles",
                                           "A previous operation was interrupted before completion. Roll back to "
                                           "restore a clean ~mods folder."}));
  EXPECT_EQ(app.state.stage_rows, rows);
}

// An unreadable journal gets a recovery screen with stage id "unknown" and the read error with the
// journal path. It also stops a new transaction from starting.
TEST_F(Refresh, ACorruptJournalShowsRecoveryWithItsErrorBecauseItBlocksEveryTransaction) {
  write_text_file(manager().journal_path(), "{\"tx_id\": ");
  app.refresh();
  auto* screen = std::get_if<Screen::JournalRecovery>(&app.state.screen);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->stage_id, "unknown");
  EXPECT_NE(screen->message.find("cannot be read (JSON error: "), std::string::npos) << screen->message;
  EXPECT_NE(screen->message.find(manager().journal_path().string()), std::string::npos);
  auto blocked = begin_transaction(manager().journal_path(), JournalOperation::Install, "s");
  EXPECT_FALSE(blocked);
}

TEST_F(Refresh, AJournalThatIsNoRegularFileShowsRecoveryInsteadOfHoldingTheStart) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs of Linux";
#else
  // /dev/zero never ends, and opening a FIFO for reading would wait for a writer that never comes
  // (it comes last, so that a failure stops the test before it can wait).
  const auto journal = manager().journal_path();
  std::filesystem::create_directories(journal.parent_path());
  const auto shows_why = [&] {
    app.refresh();
    auto* screen = std::get_if<Screen::JournalRecovery>(&app.state.screen);
    return screen != nullptr &&
           screen->message.find("cannot be read (I/O error: not a regular file)") != std::string::npos;
  };
  // A link to /dev/zero is tried only where links can be made. The FIFO is tried last because
  // opening it would block if the regular-file check were missing.
  if (test::make_symlink("/dev/zero", journal)) {
    ASSERT_TRUE(shows_why());
    std::filesystem::remove(journal);
  }
  ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
  EXPECT_TRUE(shows_why());
#endif
}

// While a job's receiver is set, refresh changes nothing, not even for a journal file written in
// the meantime.
TEST_F(Refresh, DuringAJobNothingChanges) {
  auto channel = make_channel<JobMessage>();
  app.operation_rx = std::move(channel.receiver);
  app.state.screen = Screen::Working{WorkingProgress{"INSTALLING"}};
  write_text_file(manager().journal_path(), "{}");
  auto before = app.state;
  app.refresh();
  EXPECT_EQ(app.state, before);
}

}  // namespace
}  // namespace kdx
