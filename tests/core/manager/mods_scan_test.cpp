/*
 * Tests scan_mods_folder. The scan sorts each entry of a mods folder into stage groups, registry
 * files, legacy files, daily-list files, foreign files, foreign packs and leftover temporaries.
 * describe flattens a scan into one readable line per entry, in a fixed list order, so most cases
 * compare a single vector of strings. The ModsFolder fixture gives a fresh temporary directory
 * whose ~mods subfolder exists only once a file is written. Further cases cover sidecar manifests,
 * the search for menu tables inside containers, sort order, links, and the size limit of
 * find_menu_table_references.
 */
#include "core/manager/mods_scan.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "support/files.hpp"
#include "support/links.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

// Keeps only the file names, so expectations do not depend on the temporary directory's path.
Names names_of(const std::vector<std::filesystem::path>& paths) {
  Names names;
  for (const auto& p : paths) names.push_back(p.filename().string());
  return names;
}

// Every list of a scan as one line per entry, so a case reads as the names it sorted.
Names describe(const ModsScan& scan) {
  Names lines;
  for (const auto& s : scan.stages)
    for (const auto& name : names_of(s.files))
      lines.push_back("stage " + s.rally_id + "/" + s.stage_id + " " + name + (s.sidecar_manifest ? " +manifest" : ""));
  for (const auto& name : names_of(scan.registry_files)) lines.push_back("registry " + name);
  for (const auto& name : names_of(scan.legacy_files)) lines.push_back("legacy " + name);
  for (const auto& name : names_of(scan.acr_daily_files)) lines.push_back("daily " + name);
  for (const auto& f : scan.foreign_files) lines.push_back("foreign " + f.file_name + (f.reason ? " (" + *f.reason + ")" : ""));
  for (const auto& p : scan.foreign_packs)
    lines.push_back("pack " + p.label + (p.parked ? " parked" : "") + (p.is_registry ? " registry" : "") +
                    (p.is_version_2 ? " v2" : "") + " files=" + std::to_string(p.files.size()));
  for (const auto& name : names_of(scan.leftover_files)) lines.push_back("leftover " + name);
  return lines;
}

class ModsFolder : public ::testing::Test {
 protected:
  void add(const std::string& name, const std::string& content = "") { test::write_text_file(mods / name, content); }
  ModsScan scan() {
    // A failed scan is reported and turned into an empty scan, so describe still has something to
    // compare.
    auto result = scan_mods_folder(mods);
    EXPECT_TRUE(result) << result.error().message();
    return result ? *result : ModsScan{};
  }
  test::TempDir dir;
  std::filesystem::path mods = dir / "~mods";
};

TEST_F(ModsFolder, EachNameAloneSortsIntoItsList) {
  // Parked (.kdx-off) own stage, registry and daily files are not listed at all, while a parked
  // foreign file still forms a parked pack. A known pack name appears both as a foreign file and
  // as a pack. A "_2_P" stem is marked v2, and a sidecar with an unparseable stem is ignored.
  const std::pair<const char*, Names> cases[] = {
      {"zz_kdx_registry_3_P.utoc", {"registry zz_kdx_registry_3_P.utoc"}},
      {"ZZ_KDX_REGISTRY_P.PAK", {"registry ZZ_KDX_REGISTRY_P.PAK"}},
      {"zz_kdx_registry_P.pak.kdx-off", {}},
      {"zz_kdx_r1_s1_P.pak", {"stage r1/s1 zz_kdx_r1_s1_P.pak"}},
      {"zz_kdx_r1_s1_extra_P.utoc", {"stage r1/s1_extra zz_kdx_r1_s1_extra_P.utoc"}},
      {"zz_kdx_r1_s1_P.pak.kdx-off", {}},
      {"zz_kdx_r1_s1_P.txt", {}},
      {"zz_kdx_abc_P.pak", {"foreign zz_kdx_abc_P.pak"}},
      {"zz_tellune_registry_P.ucas.kdx-off", {"legacy zz_tellune_registry_P.ucas.kdx-off"}},
      {"ZZ_Tellune_S_VI5Morvaze_P.txt", {"legacy ZZ_Tellune_S_VI5Morvaze_P.txt"}},
      {"zz_tellune_registry_P", {}},
      {"a.pak.kdx_tmp_12_3", {"leftover a.pak.kdx_tmp_12_3"}},
      {"zz_kdx_registry_P.utoc.KDX_BAK_1_2", {"leftover zz_kdx_registry_P.utoc.KDX_BAK_1_2"}},
      {"zz_acrdaily_stagelist_9_P.pak", {"daily zz_acrdaily_stagelist_9_P.pak"}},
      {"zz_acrdaily_stagelist_9_P.pak.kdx-off", {}},
      {"zz_acrdaily_stagelist.pak", {"foreign zz_acrdaily_stagelist.pak"}},
      {"pakchunk50-Car_P.ucas", {"foreign pakchunk50-Car_P.ucas"}},
      {"pakchunk50-Car_P.pak.kdx-off", {"pack pakchunk50-Car_P parked files=1"}},
      {"zz_acrxs_stage1_P.pak",
       {"foreign zz_acrxs_stage1_P.pak", "pack ACR XS Stage (zz_acrxs_stage1_P) files=1"}},
      {"zz_acrxs_registry_P.UCAS",
       {"foreign zz_acrxs_registry_P.UCAS (competing menu registry mod (zz_acrxs_registry_P))",
        "pack ACR XS Registry (zz_acrxs_registry_P) registry files=1"}},
      {"x_2_P.pak.kdx-off", {"pack x_2_P parked v2 files=1"}},
      {".pak", {}},
      {"readme.txt", {}},
      {"zz_kdx_r1_s1_P.kdx.json", {"stage r1/s1 zz_kdx_r1_s1_P.kdx.json"}},
      {"zz_kdx_abc_P.kdx.json", {}},
      {"pakchunk10-Thing_P.Pak.KDX-OFF", {"pack pakchunk10-Thing_P parked files=1"}},
  };
  for (const auto& [name, expected] : cases) {
    // The folder is cleared between cases so that each name is scanned alone.
    std::filesystem::remove_all(mods);
    add(name);
    EXPECT_EQ(describe(scan()), expected) << name;
  }
}

TEST_F(ModsFolder, OwnStageFilesInAnyCaseFormOneStage) {
  // Stems group ignoring case, and the parked copy is left out. Stages sort by id (r0 before r1),
  // and files sort by name bytes, so upper case comes first.
  add("zz_kdx_r1_s1_P.pak");
  add("ZZ_KDX_r1_s1_p.ucas");
  add("zz_kdx_r1_s1_P.pak.kdx-off");
  add("zz_kdx_r0_s9_P.utoc");
  auto result = scan();
  ASSERT_EQ(result.stages.size(), 2u);
  EXPECT_EQ(result.stages[0].rally_id, "r0");
  EXPECT_EQ(result.stages[1].stage_id, "s1");
  EXPECT_EQ(names_of(result.stages[1].files), (Names{"ZZ_KDX_r1_s1_p.ucas", "zz_kdx_r1_s1_P.pak"}));
}

TEST_F(ModsFolder, SidecarManifestsAreReadWithALimitAndNeverThroughALink) {
  auto manifest = test::manifest_for({}, "r1", "s1");
  JsonWriter writer;
  serialize_stage_manifest(writer, manifest);
  std::string json = std::move(writer).take();
  add("zz_kdx_r1_s1_P.kdx.json", json);
  add("zz_kdx_r1_s1_P.pak");
  // Invalid JSON still lists the stage, only without a manifest, and the scan as a whole does not
  // fail.
  add("zz_kdx_r2_s1_P.kdx.json", "{ not json");
  // Valid JSON padded past the read limit is rejected as well, as the missing "+manifest" for r3
  // shows.
  add("zz_kdx_r3_s1_P.kdx.json", json + std::string(256 * 1024, ' '));
  Names expected = {"stage r1/s1 zz_kdx_r1_s1_P.kdx.json +manifest", "stage r1/s1 zz_kdx_r1_s1_P.pak +manifest",
                    "stage r2/s1 zz_kdx_r2_s1_P.kdx.json", "stage r3/s1 zz_kdx_r3_s1_P.kdx.json"};
  auto result = scan();
  EXPECT_EQ(describe(result), expected);
  ASSERT_FALSE(result.stages.empty());
  EXPECT_EQ(result.stages[0].sidecar_manifest, manifest);

  test::write_text_file(dir / "outside.json", json);
  // A link to a valid manifest is listed by name, but its target is never read.
  if (!test::make_symlink(dir / "outside.json", mods / "zz_kdx_r4_s1_P.kdx.json"))
    GTEST_SKIP() << "this system does not let the test make links";
  expected.push_back("stage r4/s1 zz_kdx_r4_s1_P.kdx.json");
  EXPECT_EQ(describe(scan()), expected);
}

TEST_F(ModsFolder, MorvoRegistryTripletIsOnePackAndThreeForeignFiles) {
  // The three files of one stem form a single registry pack; its utoc_path points at the .utoc
  // file.
  for (const char* ext : {".pak", ".utoc", ".ucas"}) add("pakchunk99-MorvoRegistry_2_P"s + ext);
  auto result = scan();
  const std::string reason = "competing menu registry mod (pakchunk99-MorvoRegistry_2_P)";
  ASSERT_EQ(result.foreign_packs.size(), 1u);
  const auto& pack = result.foreign_packs[0];
  EXPECT_EQ(pack.stem, "pakchunk99-MorvoRegistry_2_P");
  EXPECT_EQ(pack.label, "Morvo Registry (pakchunk99-MorvoRegistry_2_P)");
  EXPECT_EQ(pack.reason, reason);
  EXPECT_TRUE(pack.is_registry);
  EXPECT_TRUE(pack.is_version_2);
  EXPECT_FALSE(pack.parked);
  EXPECT_EQ(names_of(pack.files), (Names{"pakchunk99-MorvoRegistry_2_P.pak", "pakchunk99-MorvoRegistry_2_P.ucas",
                                         "pakchunk99-MorvoRegistry_2_P.utoc"}));
  EXPECT_EQ(pack.utoc_path, mods / "pakchunk99-MorvoRegistry_2_P.utoc");
  ASSERT_EQ(result.foreign_files.size(), 3u);
  for (const auto& f : result.foreign_files) {
    EXPECT_EQ(f.reason, reason);
    EXPECT_TRUE(f.is_registry);
  }
}

TEST_F(ModsFolder, ContainersAreSearchedForMenuTablesButUcasNever) {
  // Only .utoc and .pak contents are searched: the .ucas files that mention a table stay plain
  // foreign files. A longer name starting with a table name is reported as the table name. A file
  // that references a table makes its pack a registry pack.
  add("pakchunk50-Car_P.pak", "no tables here");
  add("pakchunk51-Menu_P.utoc", "\x01\x02/Game/DT_TracksVariants\0"s);
  add("pakchunk51-Menu_P.ucas", "DT_Levels");
  add("pakchunk52-Other_P.ucas", "DT_Levels");
  add("pakchunk53-Load_P.pak", "DT_LoadingScreen ... DT_Levels");
  EXPECT_EQ(describe(scan()),
            (Names{"foreign pakchunk50-Car_P.pak",
                   "foreign pakchunk51-Menu_P.ucas",
                   "foreign pakchunk51-Menu_P.utoc (references menu DataTable 'DT_Tracks')",
                   "foreign pakchunk52-Other_P.ucas",
                   "foreign pakchunk53-Load_P.pak (references menu DataTable 'DT_Levels')",
                   "pack pakchunk51-Menu_P registry files=2",
                   "pack pakchunk53-Load_P registry files=1"}));
}

TEST_F(ModsFolder, ActiveAndParkedFilesOfOneStemAreOneActivePack) {
  // The stems differ in case but form one pack, and the active files make it active. Only the
  // active files appear among foreign_files.
  add("pakchunk60-Mix_P.pak");
  add("pakchunk60-mix_p.utoc.kdx-off");
  add("pakchunk60-Mix_P.utoc");
  auto result = scan();
  ASSERT_EQ(result.foreign_packs.size(), 1u);
  const auto& pack = result.foreign_packs[0];
  EXPECT_FALSE(pack.parked);
  EXPECT_EQ(pack.files.size(), 3u);
  Names active;
  for (const auto& f : result.foreign_files) active.push_back(f.file_name);
  EXPECT_EQ(active, (Names{"pakchunk60-Mix_P.pak", "pakchunk60-Mix_P.utoc"}));
}

TEST_F(ModsFolder, ForeignListsSortByNameBytesAndPacksByStemIgnoringCase) {
  // Foreign files sort by raw bytes, so "A", "P", "b", "p" come in that order. Packs sort by the
  // case-folded stem.
  for (const char* name : {"pakchunk99-wrcg_b_P.pak", "b_registry_P.pak", "Pakchunk99-WRCG_a_P.pak", "A_registry_P.pak"})
    add(name);
  auto result = scan();
  Names files, stems;
  for (const auto& f : result.foreign_files) files.push_back(f.file_name);
  for (const auto& p : result.foreign_packs) stems.push_back(p.stem);
  EXPECT_EQ(files, (Names{"A_registry_P.pak", "Pakchunk99-WRCG_a_P.pak", "b_registry_P.pak", "pakchunk99-wrcg_b_P.pak"}));
  EXPECT_EQ(stems, (Names{"A_registry_P", "b_registry_P", "Pakchunk99-WRCG_a_P", "pakchunk99-wrcg_b_P"}));
}

TEST_F(ModsFolder, FoldersAndMissingFoldersGiveNothing) {
  // A missing mods folder is not an error and scans as empty.
  EXPECT_EQ(describe(scan()), Names{});
  // A folder named like a stage file, and files inside subfolders such as the backup folder, are
  // ignored.
  std::filesystem::create_directories(mods / "zz_kdx_r1_s1_P.pak");
  std::filesystem::create_directories(mods / "_legacy_backup");
  test::write_text_file(mods / "_legacy_backup" / "zz_tellune_registry_P.pak.bak", "");
  EXPECT_EQ(describe(scan()), Names{});
}

TEST_F(ModsFolder, NotAFolderIsAnIoError) {
  // A file where the mods folder should be is an Io error, unlike a missing folder.
  test::write_text_file(mods, "file");
  auto result = scan_mods_folder(mods);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, CoreError::Kind::Io);
}

TEST_F(ModsFolder, LinksAreSortedByNameButNeverReadThrough) {
  test::write_text_file(dir / "outside" / "tables.bin", "DT_Tracks");
  std::filesystem::create_directories(mods);
  // Of the three links only the one to a regular file is listed. Its target holds a table name yet
  // gives no reason, so it was not read, and the links to a folder and to a missing target are
  // dropped.
  if (!test::make_symlink(dir / "outside" / "tables.bin", mods / "pakchunk70-Linked_P.pak") ||
      !test::make_symlink(dir / "outside", mods / "pakchunk71-Folder_P.pak") ||
      !test::make_symlink(dir / "missing", mods / "pakchunk72-Dangling_P.pak"))
    GTEST_SKIP() << "this system does not let the test make links";
  EXPECT_EQ(describe(scan()), (Names{"foreign pakchunk70-Linked_P.pak"}));
}

TEST(AcrDailyNotice, OnlyWhenAcrDailyFilesWereFound) {
  ModsScan scan;
  // No notice for an empty scan. Otherwise the notice names the file's stem, without its
  // extension.
  EXPECT_EQ(acr_daily_notice(scan), std::nullopt);
  scan.acr_daily_files.push_back("zz_acrdaily_stagelist_9_P.pak");
  EXPECT_EQ(acr_daily_notice(scan),
            "ACR Daily detected (zz_acrdaily_stagelist_9_P). Kestrelon cooperates with ACR Daily \xE2\x80\x94 after "
            "installing, updating, or removing KDX stages, refresh/sync ACR Daily so its merged stage list picks up "
            "your changes.");
}

TEST(FindMenuTableReferences, NamesAcrossReadChunksAndTheEightMebibyteLimit) {
  test::TempDir dir;
  // Writes a name at the given offset of a new file, leaving zero bytes before it, then searches
  // that file.
  auto at = [&](std::size_t offset, std::string_view name) {
    auto path = dir / ("f" + std::to_string(offset));
    std::ofstream(path, std::ios::binary).seekp(static_cast<std::streamoff>(offset)).write(name.data(), name.size());
    return find_menu_table_references(path);
  };
  EXPECT_EQ(at(0, "DT_RallyWeekendCalendarPreset"), "DT_RallyWeekendCalendarPreset");
  // The name crosses the 64 KiB offset and is still found, and its longer form is reported as
  // "DT_Tracks".
  EXPECT_EQ(at(65536 - 4, "DT_TracksLocations"), "DT_Tracks");
  // A name ending exactly at 8 MiB is found, while one byte later it reaches past the limit and is
  // not.
  EXPECT_EQ(at(8 * 1024 * 1024 - 9, "DT_Tracks"), "DT_Tracks");
  EXPECT_EQ(at(8 * 1024 * 1024 - 8, "DT_Tracks"), std::nullopt);
  // Matching is case-sensitive. A missing file gives no result instead of an error.
  EXPECT_EQ(at(3, "dt_tracks"), std::nullopt);
  EXPECT_EQ(find_menu_table_references(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace kdx
