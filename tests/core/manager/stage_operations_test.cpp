#include <gtest/gtest.h>

#include <set>

#include "core/manager/journal.hpp"
#include "stage_operations_fixture.hpp"
#include "support/crash_harness.hpp"
#include "support/files.hpp"

namespace kdx {
namespace {

using test::read_text_file;
using test::write_text_file;
using Names = std::set<std::string>;

const Names kStageS = {"zz_kdx_r_s_P.pak", "zz_kdx_r_s_P.utoc", "zz_kdx_r_s_P.ucas"};
const Names kStageT = {"zz_kdx_r_t_P.pak", "zz_kdx_r_t_P.utoc", "zz_kdx_r_t_P.ucas"};
const Names kContainer = {"zz_kdx_registry_P.pak", "zz_kdx_registry_P.utoc", "zz_kdx_registry_P.ucas"};

Names together(std::initializer_list<Names> groups) {
  Names all;
  for (const auto& group : groups) all.insert(group.begin(), group.end());
  return all;
}

class StageOperationsTest : public ::testing::Test, protected test::StageOperationsFixture {
 protected:
  std::string container_says() const { return merged(g.mods / "zz_kdx_registry_P.utoc"); }
};

TEST_F(StageOperationsTest, InstallUpdateSecondStageRemovalsAndRebuildEndToEnd) {
  auto first = install(pack("s"));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(mods_files(), together({kStageS, kContainer}));
  EXPECT_EQ(record_ids(), std::vector<std::string>{"s"});
  EXPECT_EQ(container_says(), "stages: s; foreign: ");
  EXPECT_TRUE(settled());
  EXPECT_EQ(first->container_name, "zz_kdx_registry_P");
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
  EXPECT_EQ(last->removed_files.size(), 6u);
  EXPECT_EQ(mods_files(), Names{});
  EXPECT_EQ(record_ids(), std::vector<std::string>{});
  EXPECT_TRUE(settled());

  // A rebuild with nothing installed writes nothing and takes away a container left behind.
  write_text_file(g.mods / "zz_kdx_registry_3_P.utoc", "left behind");
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->container_name, "zz_kdx_registry_P");
  EXPECT_TRUE(rebuilt->registry_files.empty());
  EXPECT_EQ(mods_files(), Names{});
}

TEST_F(StageOperationsTest, RebuildWritesTheContainerOfTheInstalledStagesUnderAJournal) {
  ASSERT_TRUE(install(pack("s")));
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
  included = {"morvoregistry_2_p"};
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->container_name, "zz_kdx_registry_3_P");
  EXPECT_EQ(rebuilt->included_stems, std::vector<std::string>{"MorvoRegistry_2_P"});
  EXPECT_EQ(merged(g.mods / "zz_kdx_registry_3_P.pak"), "stages: s; foreign: MorvoRegistry_2_P");
  EXPECT_FALSE(std::filesystem::exists(g.mods / "zz_kdx_registry_P.pak"));

  included.clear();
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
test::TreeSnapshot whole_state(const test::GameFolders& g) { return test::snapshot_trees({g.mods, g.data}); }

TEST_F(StageOperationsTest, RefusalsCarryTheirTextAndChangeNothing) {
  ASSERT_TRUE(install(pack("s")));
  g.manager.check_game_running = true;
  auto pack_t = pack("t");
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
    auto before = whole_state(g);
    auto result = install(pack_t);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find(c.message), std::string::npos) << result.error().message();
    EXPECT_EQ(whole_state(g), before);
    c.undo();
  }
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
    ASSERT_TRUE(g.manager.recover_pending_journal());
    EXPECT_EQ(test::snapshot_trees({g.mods, g.manager.cards_dir()}), before);
  }
  services.build_container = working;
  EXPECT_TRUE(rebuild());
  EXPECT_TRUE(settled());
}

TEST_F(StageOperationsTest, AnExistingJournalRefusesEveryTransactionBeforeAnythingInModsChanges) {
  ASSERT_TRUE(install(pack("s")));
  auto pack_t = pack("t");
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
  text.replace(at, 18, "\"../../../../data/precious.pak\"");
  write_text_file(record_path, text);
  auto before = whole_state(g);
  auto removed = remove("s");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, CoreError::Kind::UnsafePath);
  EXPECT_EQ(whole_state(g), before);
}

TEST_F(StageOperationsTest, RemovingAStageThatIsNotInstalledChangesNothing) {
  ASSERT_TRUE(install(pack("s")));
  auto before = whole_state(g);
  for (const char* id : {"S", "t"}) {
    auto removed = remove(id);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CoreError::Kind::StageNotInstalled);
  }
  EXPECT_EQ(whole_state(g), before);
}

}  // namespace
}  // namespace kdx
