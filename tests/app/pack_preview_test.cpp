/*
 * Tests how the manager app turns a chosen pack file into its install preview, and what it does
 * when the preview cannot be shown. The `PackPreview` fixture refreshes the app once on
 * construction, then each test calls `prepare_pack_preview` and reads the resulting screen
 * variant. Accepted packs land on `Screen::ActionPreview`, whose `ActionPlan` holds titles,
 * version texts, sizes and the planned file list. Faults of the pack land on `Screen::BrokenPack`.
 * Faults of this machine, its folders or its records go back to `Screen::Stages` with a status
 * notice and an emptied pack queue. Pending legacy files go to `Screen::LegacyConflict`.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/state/manager_app.hpp"
#include "app/version_text.hpp"
#include "app_fixture.hpp"
#include "base/path_text.hpp"
#include "core/atomic_file.hpp"
#include "registry/error.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/manager/installed_record.hpp"
#include "core/records/build_number.hpp"
#include "platform/oodle.hpp"
#include "support/files.hpp"
#include "support/stage_container.hpp"
#include "support/temp_dir.hpp"
#include "support/system_texts.hpp"
#include "support/test_keys.hpp"
#include "support/trust_catalog_files.hpp"
#include "support/zip_writer.hpp"

namespace kdx {
namespace {

using test::TestPack;
using test::write_text_file;

// Each row gives a label and a build and the two texts expected from them. The label is trimmed,
// and a leading "v" is added unless one is already there: " 1.0 " becomes "v1.0 (b18)", while "V2"
// keeps its capital. An empty, all-whitespace or absent label leaves only the build. The short
// form keeps the build text before its first dash: "b18-20261201-2015" gives "b18" and
// "legacy-single-stage" gives "legacy".
TEST(VersionText, LabelAndBuildForms) {
  struct Case {
    std::optional<std::string> label;
    std::string build;
    std::string short_text;
    std::string full_text;
  };
  const Case cases[] = {
      {" 1.0 ", "b18-20261201-2015", "v1.0 (b18)", "v1.0 \u00b7 b18-20261201-2015"},
      {"V2", "b18-20261201-2015", "V2 (b18)", "V2 \u00b7 b18-20261201-2015"},
      {"v0.9", "b21", "v0.9 (b21)", "v0.9 \u00b7 b21"},
      {"", "b18-20261201-2015", "b18", "b18-20261201-2015"},
      {" \t ", "b18-20261201-2015", "b18", "b18-20261201-2015"},
      {std::nullopt, "legacy-single-stage", "legacy", "legacy-single-stage"},
  };
  for (const auto& c : cases) {
    // Streaming the build into the message names the failing row, because the rows have no names
    // of their own.
    EXPECT_EQ(format_version_short(c.label, c.build), c.short_text) << c.build;
    EXPECT_EQ(format_version_full(c.label, c.build), c.full_text) << c.build;
  }
}

class PackPreview : public ::testing::Test, protected test::AppFixture {
 protected:
  // Refreshing here lets each test start from a located game folder, its free space and its stage
  // rows, so a preview sees the same state the app would show.
  PackPreview() { app.refresh(); }

  // When the screen is not an action preview, the failed expectation reports the variant index and
  // a static empty plan is returned, so the caller's reference never dangles and later checks fail
  // quietly.
  const ActionPlan& plan() const {
    static const ActionPlan none;
    auto* preview = std::get_if<Screen::ActionPreview>(&app.state.screen);
    EXPECT_TRUE(preview) << "screen " << app.state.screen.index();
    return preview ? preview->plan : none;
  }
  // Same pattern as `plan()`, for the rejected-pack screen.
  const Screen::BrokenPack& broken() const {
    static const Screen::BrokenPack none;
    auto* screen = std::get_if<Screen::BrokenPack>(&app.state.screen);
    EXPECT_TRUE(screen) << "screen " << app.state.screen.index();
    return screen ? *screen : none;
  }

  // A pack of stage "s" at build `number`, signed by the official test key when `official`.
  std::filesystem::path build_pack(std::uint64_t number, bool official, const std::function<void(TestPack&)>& more = {}) {
    return pack("s", [&](TestPack& p) {
      if (official) p.key = key_;
      // The build number is captured by value, because the manifest edit may run after this call's
      // locals are gone.
      p.edit_manifest = [number](StageManifest& m) { m.build_number.number = number; };
      if (more) more(p);
    });
  }

  // Replaces the official key list with just this key, so packs signed with `key_` verify as
  // official and all others stay unverified.
  void trust_test_key() { app.services.install.official_keys = {key_.public_hex()}; }

  test::TestKey key_ = test::test_key(0x51);
};

// An unsigned new pack gets the plain install title but the unverified action label. The queue of
// two waiting packs is counted, and the free bytes come from the fixture's free-space service.
TEST_F(PackPreview, ANewPackShowsWhatItsInstallWrites) {
  app.pack_queue = {"next.kdxstage", "after.kdxstage"};
  auto path = pack("s", [](TestPack& p) {
    p.add_art_approval();
    p.edit_manifest = [](StageManifest& m) {
      m.display_label = "1.0";
      m.maker_url = "https://maker.example/s";
    };
  });
  app.prepare_pack_preview(path);
  const ActionPlan& p = plan();
  EXPECT_EQ(p.title, "INSTALL STAGE");
  EXPECT_EQ(p.action_label, "INSTALL UNVERIFIED STAGE");
  EXPECT_EQ(p.stage_id, "s");
  EXPECT_EQ(p.version_short, "v1.0 (b3)");
  EXPECT_EQ(p.version_full, "v1.0 \u00b7 b3-20261201-2015");
  EXPECT_EQ(p.installed_version_full, std::nullopt);
  EXPECT_EQ(p.version_relation, VersionRelation::NotInstalled);
  EXPECT_EQ(p.operation, JournalOperation::Install);
  EXPECT_EQ(p.pack_path, path);
  EXPECT_EQ(p.maker_url, "https://maker.example/s");
  EXPECT_EQ(p.art_approved_by, "Art Director");
  EXPECT_EQ(p.art_approved_date, "2026-12-01");
  ASSERT_TRUE(p.contact_sheet_jpeg);
  EXPECT_FALSE(p.contact_sheet_jpeg->empty());
  EXPECT_TRUE(p.length_km);
  EXPECT_GT(p.sandbox_package_count, 0u);
  EXPECT_EQ(p.queued_packs, 2u);
  // This number matches the fixture's free-space answer, the same value `Refresh` tests read into
  // the state.
  EXPECT_EQ(p.bytes_free, 5000000000u);
  EXPECT_EQ(p.game_drive, app.state.game_drive);
  EXPECT_FALSE(p.unverified_consent);
  EXPECT_FALSE(p.signature_downgrade);

  // The expected sizes come from a fresh test pack for rally "r" and stage "s", built apart from
  // the one previewed. `size_of` returns 0 for a name the manifest does not list.
  auto manifest = test::test_pack("r", "s").manifest();
  auto size_of = [&](const std::string& name) {
    for (const auto& f : manifest.files)
      if (f.path == "stage/" + name) return f.size;
    return std::uint64_t(0);
  };
  // The preview writes ~mods entries with the separator of the system the tests run on.
  const std::string mods = test::system_text("~mods\\", "~mods/");
  std::vector<PlanFile> expected;
  for (const char* ext : {".pak", ".utoc", ".ucas"})
    expected.push_back({"ADD", mods + "zz_kdx_r_s_P" + ext, size_of("zz_kdx_r_s_P" + std::string(ext))});
  // The registry containers are planned as additions with size 0, after the stage's own three
  // containers.
  for (const char* ext : {".pak", ".utoc", ".ucas"}) expected.push_back({"ADD", mods + "zz_kdx_registry_P" + ext, 0});
  EXPECT_EQ(p.files, expected);
}

TEST_F(PackPreview, TitleAndLabelFollowTheInstalledBuildAndTheVerdict) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> installed;  // build of the installed copy, official
    std::uint64_t pack_build;
    bool migrates;
    const char* title;
    const char* verified_label;
    VersionRelation relation;
  };
  // For an official installed build 3, the pack's build picks the title: none installed gives
  // INSTALL, 4 gives UPDATE, 3 gives REINSTALL and 2 gives DOWNGRADE. A pack that replaces a
  // legacy registry file is titled MIGRATE whatever its build.
  const Case cases[] = {
      {"new", std::nullopt, 3, false, "INSTALL STAGE", "INSTALL STAGE", VersionRelation::NotInstalled},
      {"update", 3, 4, false, "UPDATE STAGE", "UPDATE STAGE", VersionRelation::Newer},
      {"same", 3, 3, false, "REINSTALL STAGE", "REINSTALL STAGE", VersionRelation::Same},
      {"older", 3, 2, false, "DOWNGRADE STAGE", "DOWNGRADE STAGE", VersionRelation::Older},
      {"migrate", 3, 2, true, "MIGRATE & INSTALL STAGE", "MIGRATE & INSTALL", VersionRelation::Older},
  };
  trust_test_key();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fixture, so a copy installed for one case never shows in the next.
    // The official keys are copied from the outer app.
    test::AppFixture f;
    f.app.services.install.official_keys = app.services.install.official_keys;
    if (c.installed) f.install(f.pack("s", [&](TestPack& p) {
      p.key = key_;
      p.edit_manifest = [n = *c.installed](StageManifest& m) { m.build_number.number = n; };
    }));
    // "legacy" is 6 bytes, which is why the DELETE entry below expects size 6.
    if (c.migrates) write_text_file(f.mods() / "zz_tellune_registry_P.pak", "legacy");
    f.app.refresh();
    // Every case is previewed both signed and unsigned. An unsigned pack always gets the
    // unverified label, and counts as a signature downgrade only when an official copy is
    // installed.
    for (bool verified : {true, false}) {
      auto path = f.pack("s", [&](TestPack& p) {
        if (verified) p.key = key_;
        p.edit_manifest = [&c](StageManifest& m) {
          m.build_number.number = c.pack_build;
          if (c.migrates) m.legacy_replaces = std::vector<std::string>{"zz_tellune_registry_P"};
        };
      });
      f.app.prepare_pack_preview(path);
      auto* preview = std::get_if<Screen::ActionPreview>(&f.app.state.screen);
      ASSERT_TRUE(preview) << f.app.state.screen.index();
      const ActionPlan& p = preview->plan;
      EXPECT_EQ(p.title, c.title);
      EXPECT_EQ(p.action_label, verified ? c.verified_label : "INSTALL UNVERIFIED STAGE");
      EXPECT_EQ(p.version_relation, c.relation);
      EXPECT_EQ(p.legacy_migration, c.migrates);
      EXPECT_EQ(p.signature_downgrade, c.installed && !verified);
      EXPECT_EQ(std::holds_alternative<OfficialVerified>(p.signature_status), verified);
      if (c.installed) {
        // The installed copy has no label, so its short text is only the build prefix.
        EXPECT_EQ(p.installed_version_short, "b3");
        EXPECT_EQ(p.installed_version_full, "b3-20261201-2015");
      }
      if (c.migrates) {
        const std::string shown =
            test::system_text("~mods\\zz_tellune_registry_P.pak", "~mods/zz_tellune_registry_P.pak");
        // The legacy file's deletion comes first in the plan's file list.
        EXPECT_EQ(p.files.front(), (PlanFile{"DELETE", shown, 6}));
      }
    }
  }
}

// A build text of the installed row that cannot be parsed ranks below any pack build, so build 3
// reads as Newer. The short text still takes the part before the first dash, "b3".
TEST_F(PackPreview, AnUnparsableInstalledBuildCountsAsOlder) {
  app.state.stage_rows = {StageRow{"s"}};
  app.state.stage_rows[0].build_number = "b3-garbled";
  app.prepare_pack_preview(build_pack(3, false));
  EXPECT_EQ(plan().version_relation, VersionRelation::Newer);
  EXPECT_EQ(plan().installed_version_short, "b3");
}

// Each pack is also checked straight through `preview_install`, and the screen must carry that
// error's message unchanged. Only a broken signature or a revoked hash marks the pack as tampered;
// a file hash mismatch does not.
TEST_F(PackPreview, RejectionsCarryTheCoresTextAndTamperedOnlyForSignatureOrRevocation) {
  trust_test_key();
  // The pack is signed over its real manifest, but its manifest.json entry is then swapped for the
  // JSON of a copy with another stage name, so the signature no longer covers what the zip holds.
  auto bad_signature = pack("s", [&](TestPack& p) {
    p.key = key_;
    auto tampered = p;
    tampered.edit_manifest = [](StageManifest& m) { m.stage_name = "Another Name"; };
    std::string text = tampered.manifest_json();
    p.edit_entries = [text](std::vector<test::ZipEntrySpec>& entries) {
      for (auto& e : entries)
        if (e.name == "manifest.json") e.data = test::to_bytes(text);
    };
  });
  // Declares a hash for menu_card.json that its bytes do not have. The pack is left unsigned.
  auto hash_mismatch = pack("s", [](TestPack& p) {
    p.edit_manifest = [](StageManifest& m) {
      for (auto& f : m.files)
        if (f.path == "menu_card.json") f.sha256 = std::string(64, 'a');
    };
  });
  auto revoked = pack("s");
  // The trust catalog, signed with the test key, lists the hash of the revoked pack's file as its
  // second argument.
  test::write_trust_catalog(data() / "trust", key_,
                            test::trust_catalog_text(std::string(64, 'a'), hash_file_sha256(revoked)->sha256));

  struct Case {
    std::filesystem::path path;
    bool tampered;
  };
  for (const auto& c : {Case{bad_signature, true}, Case{revoked, true}, Case{hash_mismatch, false}}) {
    // Set on every pass so the direct core check and the app preview judge the pack with the same
    // keys.
    app.services.install.official_keys = {key_.public_hex()};
    auto expected = preview_install(manager(), c.path, app.services.install);
    ASSERT_FALSE(expected);
    app.prepare_pack_preview(c.path);
    EXPECT_EQ(broken().file_name, c.path.filename().string());
    EXPECT_EQ(broken().message, expected.error().message());
    EXPECT_EQ(broken().tampered, c.tampered) << broken().message;
  }
}

// Menu cards that the pack's own checks let through but the registry rebuild refuses are still the
// pack's fault. The screen shows the rebuild's text, prefixed "registry error: invalid
// menu_card.json:", and tampered is false.
TEST_F(PackPreview, ACardTheRegistryRebuildRefusesIsRejectedWithTheRebuildsText) {
  struct Case {
    const char* what;
    void (*change)(MenuCard&);
    std::string message;
  };
  const Case cases[] = {
      {"track row named apart from the level row", [](MenuCard& c) { c.track.row_name = "level_s"; },
       "registry error: invalid menu_card.json: DT_Tracks row_name 'level_s' must equal DT_Levels row_name 'Level_s'"},
      {"a format version the rebuild does not know", [](MenuCard& c) { c.format_version = 2; },
       "registry error: invalid menu_card.json: unsupported menu_card format_version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = pack("s", [&](TestPack& p) {
      MenuCard card = test::valid_menu_card();
      c.change(card);
      p.set_menu_card(card);
    });
    app.prepare_pack_preview(path);
    EXPECT_EQ(broken(), (Screen::BrokenPack{path.filename().string(), c.message, false}));
  }
}

TEST_F(PackPreview, ADamagedRecordRefusesThePackWithANoticeNamingTheRecord) {
  // A record holding only "{" is damaged JSON. The refresh puts it in a notice, which is saved and
  // cleared so the test can see whether the preview sets it again.
  install(pack("s"));
  const auto broken_record = manager().cards_dir() / "broken.json";
  write_text_file(broken_record, "{");
  app.refresh();
  const auto notice = app.state.status_notice;
  ASSERT_TRUE(notice);
  app.state.status_notice.reset();
  app.pack_queue = {pack("u")};
  // The preview returns to the stage list with the same notice naming the damaged record, drops
  // the rest of the queue and leaves the record file in place.
  app.prepare_pack_preview(pack("t"));
  EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen)) << "not a rejected pack";
  EXPECT_EQ(app.state.status_notice, notice);
  EXPECT_NE(notice->find(path_display_text(broken_record)), std::string::npos) << *notice;
  EXPECT_TRUE(app.pack_queue.empty());
  EXPECT_TRUE(std::filesystem::exists(broken_record));
}

// The player's own folders and disks failing are no fault of the pack: another copy of it would fail
// the same way. The stage list names the folder and the system's reason, and the queue stops.
TEST_F(PackPreview, FolderFaultsAreNamedOnTheStageListNotBlamedOnThePack) {
  install(pack("s"));
  const auto not_a_folder = os_error_text(std::make_error_code(std::errc::not_a_directory));
  const auto eio = std::make_error_code(std::errc::io_error);
  const auto replace_with_file = [](const std::filesystem::path& folder) {
    std::filesystem::rename(folder, folder.parent_path() / "kept_aside");
    write_text_file(folder, "not a folder");
  };
  const auto restore = [](const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::rename(folder.parent_path() / "kept_aside", folder);
  };
  struct Case {
    const char* what;
    std::filesystem::path folder;
    std::function<void()> fail;
    std::function<void()> mend;
    std::string reason;  // on Linux
  };
  // Kept so the free-space case can put the working query back.
  const auto working_free_space = app.services.install.free_space;
  const Case cases[] = {
      {"~mods replaced by a plain file", mods(), [&] { replace_with_file(mods()); }, [&] { restore(mods()); },
       not_a_folder},
      {"the records folder replaced by a plain file", manager().cards_dir(),
       [&] { replace_with_file(manager().cards_dir()); }, [&] { restore(manager().cards_dir()); }, not_a_folder},
#ifndef _WIN32  // a Linux FIFO
      {"the records folder replaced by a FIFO", manager().cards_dir(),
       [&] {
         // Only the records folder is moved aside here, and a FIFO takes its path; `restore` works
         // for it because `remove_all` also deletes a FIFO.
         std::filesystem::rename(manager().cards_dir(), data() / "kept_aside");
         ASSERT_EQ(::mkfifo(manager().cards_dir().c_str(), 0600), 0);
       },
       [&] { restore(manager().cards_dir()); }, not_a_folder},
#endif
      {"the free-space query failing", mods(),
       [&] {
         // The failing query reports an I/O error at whatever path it was asked about, so the
         // notice names ~mods.
         app.services.install.free_space = [eio](const std::filesystem::path& path) -> CoreResult<std::uint64_t> {
           return tl::unexpected(CoreError::io_at(path, eio));
         };
       },
       [&] { app.services.install.free_space = working_free_space; }, os_error_text(eio)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fail();
    app.state.status_notice.reset();
    app.pack_queue = {pack("u")};
    auto path = pack("t");
    app.prepare_pack_preview(path);
    EXPECT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen)) << "not a rejected pack";
    EXPECT_TRUE(app.pack_queue.empty());
    ASSERT_TRUE(app.state.status_notice);
    // The records folder stops every install before the pack is looked at.
    const std::string start = c.folder == manager().cards_dir()
                                  ? "The installed-stage records cannot be read ("
                                  : fmt::format("Pack {} cannot be installed: ", path.filename().string());
    // Both kinds of notice name the folder in the core's I/O error form. The system's reason after
    // it is checked only on POSIX, where its wording is known.
    const std::string named = fmt::format("{}I/O error: '{}': ", start, path_display_text(c.folder));
    EXPECT_EQ(app.state.status_notice->rfind(named, 0), 0u) << *app.state.status_notice;
#ifndef _WIN32
    EXPECT_EQ(app.state.status_notice->rfind(named + c.reason, 0), 0u) << *app.state.status_notice;
#endif
    // Once mended, a refresh lists the installed stage again, showing that nothing of it was lost.
    c.mend();
    app.refresh();
    ASSERT_EQ(app.state.stage_rows.size(), 1u) << "the installed stage is still there";
  }
}

// A pack whose menu rows an installed stage already adds cannot be mended by downloading it again:
// the stage list names the installed stage instead of rejecting the pack.
TEST_F(PackPreview, ARowOfAnInstalledStageIsNamedWithoutBlamingThePack) {
  // The clashing pack "t" gives both its level row and its track row the level row name of the
  // installed stage "s".
  install(pack("s"));
  auto clashing = pack("t", [](TestPack& p) {
    MenuCard card = test::valid_menu_card("r", "t");
    card.level.row_name = card.track.row_name = test::valid_menu_card("r", "s").level.row_name;
    p.set_menu_card(card);
  });
  app.prepare_pack_preview(clashing);
  // A new copy of the pack would clash the same way, so the preview returns to the stage list and
  // names the installed stage in the notice.
  EXPECT_EQ(app.state.screen, Screen(Screen::Stages{})) << "not a rejected pack";
  EXPECT_EQ(app.state.status_notice,
            fmt::format("Pack {} cannot be installed: registry error: duplicate row '{}' in table 'DT_Levels' (the "
                        "installed stage 's' already adds it)",
                        clashing.filename().string(), test::valid_menu_card("r", "s").level.row_name));
}

// What this machine lacks and the player's own records hold are no fault of the pack: another copy
// would stop the same way. The preview names the cause on the stage list, the install fails with the
// same text instead of rejecting the pack, and ~mods is left as it was.
TEST_F(PackPreview, FaultsOfThisMachineAndOfTheRecordsAreNamedNotBlamedOnThePack) {
  install(pack("s"));
  // An empty temporary folder, so the codec below finds no runtime library there.
  test::TempDir program_folder;  // without the Oodle runtime
#ifdef _WIN32
  // The runtime's file name on each platform, as the missing-runtime message words it.
  const std::string runtime = "oo2core_9_win64.dll";
#else
  const std::string runtime = "liboo2corelinux64.so.9";
#endif
  // Path of the installed record of "s", edited by the second case.
  const auto record = *manager().card_record_path("s");
  struct Case {
    const char* what;
    std::function<std::filesystem::path()> arrange;  // returns the pack to preview
    std::string message;
  };
  const Case cases[] = {
      {"a compressed container without the Oodle runtime",
       [&] {
         // Points the codec at the empty folder, so compressed blocks cannot be checked.
         app.services.install.codec = std::make_shared<OodleCodec>(program_folder.path());
         return pack("t", [](TestPack& p) {
           auto spec = test::stage_container_spec("r", "t");
           spec.oodle_blocks = true;
           p.set_container(spec);
         });
       },
       fmt::format("I/O error: stage/zz_kdx_r_t_P.utoc: its compressed blocks cannot be checked without the Oodle "
                   "runtime (no Oodle runtime: {} is not in the program's folder {})",
                   runtime, path_to_utf8(std::filesystem::absolute(program_folder.path())))},
      {"a name in the installed stage's record that is no container file of ~mods",
       [&] {
         // Appends a name that is no container file of ~mods to the installed record and writes
         // the record back as pretty JSON.
         auto stored = *parse_installed_stage_record(test::to_bytes(test::read_text_file(record)));
         stored.mod_files.push_back("zz_kdx_r_s_P.pak.old");
         write_text_file(record, *stored.to_pretty_json());
         return pack("s");
       },
       fmt::format("installed-stage record '{}': unsafe or disallowed archive path 'zz_kdx_r_s_P.pak.old': not a "
                   "container file name in ~mods",
                   path_display_text(record))},
  };
  // A sorted listing of ~mods, so it can be compared before and after a failed install.
  const auto mods_files = [&] {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(mods())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  };
  // Kept so each case's changes to the install services can be undone.
  const auto working = app.services.install;
  const auto installed_files = mods_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = c.arrange();
    app.state.status_notice.reset();
    app.pack_queue = {pack("u")};
    app.prepare_pack_preview(path);
    EXPECT_EQ(app.state.screen, Screen(Screen::Stages{})) << "not a rejected pack";
    EXPECT_TRUE(app.pack_queue.empty());
    EXPECT_EQ(app.state.status_notice, fmt::format("Pack {} cannot be installed: {}", path.filename().string(), c.message));
    // Installing directly fails with the same text as the preview's notice, is not counted as a
    // pack fault, and leaves ~mods exactly as listed before.
    const auto installed = install_or_update_stage(manager(), path, {}, app.services.install);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), c.message);
    EXPECT_FALSE(is_pack_fault(installed.error()));
    EXPECT_EQ(mods_files(), installed_files);
    app.services.install = working;
    app.refresh();
    EXPECT_EQ(app.state.stage_rows.size(), 1u) << "the installed stage stays listed";
  }
}

// A runtime that is there but refuses the pack's blocks judges the pack's own bytes.
TEST_F(PackPreview, ACompressedBlockTheOodleRuntimeRefusesRejectsThePack) {
  // A codec that starts every time but refuses every block. A runtime is present, so the failure
  // falls on the pack's bytes and gives a BrokenPack with the sandbox text, not a machine fault.
  struct Refusing final : BlockCodec {
    struct State final : BlockDecompressor {
      tl::expected<std::size_t, std::string> decompress(std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
        return tl::unexpected(std::string("the Oodle runtime rejected the block"));
      }
    };
    tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
      return std::make_unique<State>();
    }
  };
  app.services.install.codec = std::make_shared<Refusing>();
  const auto path = pack("t", [](TestPack& p) {
    auto spec = test::stage_container_spec("r", "t");
    spec.oodle_blocks = true;
    p.set_container(spec);
  });
  app.prepare_pack_preview(path);
  EXPECT_EQ(broken(), (Screen::BrokenPack{path.filename().string(),
                                          "security sandbox rejected pack: stage/zz_kdx_r_t_P.utoc (.ucas scan): "
                                          "decompression error: Oodle decompression failed at block 0: the Oodle "
                                          "runtime rejected the block",
                                          false}));
}

TEST_F(PackPreview, AFifoAFolderOrNothingAreRejectedAtOnce) {
#ifndef _WIN32  // a Linux FIFO
  // A FIFO with the pack's extension gets "not a regular file".
  auto fifo = data() / "waiting.kdxstage";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  app.prepare_pack_preview(fifo);
  EXPECT_EQ(broken(), (Screen::BrokenPack{"waiting.kdxstage", "I/O error: not a regular file", false}));
#endif

  auto folder = data() / "folder.kdxstage";
  std::filesystem::create_directories(folder);
  app.prepare_pack_preview(folder);
  EXPECT_EQ(broken().message, "I/O error: Is a directory (os error 21)");

  // A path ending in a separator has an empty file name, and a name that is not valid Unicode has
  // none that can be shown. In both cases the screen falls back to "pack.kdxstage".
  app.prepare_pack_preview(data() / "missing" / "");
  EXPECT_EQ(broken().file_name, "pack.kdxstage");
  app.prepare_pack_preview(data() / test::non_unicode_name("bad", ".kdxstage"));
  EXPECT_EQ(broken().file_name, "pack.kdxstage");
}

// Legacy files are in ~mods and no permission to move them has been given, so the preview shows
// the conflict instead of a plan. The listing holds the two readable names, in byte order with
// capitals first; the name with a non-UTF-8 byte is not listed.
TEST_F(PackPreview, LegacyFilesWithoutPermissionShowTheConflictInstead) {
  write_text_file(mods() / "zz_tellune_registry_P.utoc", "legacy");
  write_text_file(mods() / "ZZ_Tellune_S_VI5Morvaze_P.pak", "legacy");
  write_text_file(mods() / "zz_tellune_s_vi5morvaze_P\xff.ucas", "legacy");
  auto path = pack("s");
  app.prepare_pack_preview(path);
  auto* conflict = std::get_if<Screen::LegacyConflict>(&app.state.screen);
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->legacy_files, (std::vector<std::string>{"ZZ_Tellune_S_VI5Morvaze_P.pak", "zz_tellune_registry_P.utoc"}));
  EXPECT_EQ(conflict->mods_dir, mods());
  EXPECT_EQ(conflict->pending_pack, path);
  // The pending label is the pack's stage name followed by its rally name in parentheses.
  EXPECT_EQ(conflict->pending_label, "Test Stage (Test Rally)");
}

// While a job's receiver is set, the preview changes no state at all. Once the receiver is cleared
// but no game root is known, the screen still stays as it was.
TEST_F(PackPreview, WithoutAGameFolderOrDuringAJobNothingHappens) {
  auto before = app.state;
  auto channel = make_channel<JobMessage>();
  app.operation_rx = std::move(channel.receiver);
  app.prepare_pack_preview(pack("s"));
  EXPECT_EQ(app.state, before);
  app.operation_rx.reset();
  app.state.game_root.reset();
  app.prepare_pack_preview(pack("s"));
  EXPECT_EQ(app.state.screen, before.screen);
}

}  // namespace
}  // namespace kdx
