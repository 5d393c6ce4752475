/*
 * Checks the selection helpers that turn app state, files on disk and dropped items into plain
 * lists. The helpers covered pick the foreign registry files that still compete, the undecided
 * foreign registries, the stage rows with updates, the id and build pairs, the stage packs in a
 * folder and the paths of dropped files. Each test builds small rows in memory or files in a
 * temporary folder and compares the result with an exact expected list.
 */
#include "app/state/selections.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/files.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using Strings = std::vector<std::string>;

// Fills the first two fields with the same name and gives a reason text only when registry is set,
// so the flag and the optional reason always agree.
ForeignFile foreign(std::string name, bool registry) {
  return ForeignFile{name, name, registry ? std::optional<std::string>("reason") : std::nullopt, registry};
}

TEST(CollectCompetingRegistryFiles, KeepsRegistriesWhoseStemIsNotIncluded) {
  const std::vector<ForeignFile> files = {
      foreign("pakchunk99-MorvoRegistry_2_P.pak", true),
      foreign("pakchunk99-MorvoRegistry_2_P.utoc", true),
      foreign("zz_acrxs_registry_P.utoc", true),
      foreign("zz_acrxs_registry_P2.utoc", true),
      foreign("zz_someone_stage_P.utoc", false),
      foreign("zz_ümlaut_reg_P.utoc", true),
  };
  const Strings none;
  // With no included stems every flagged file is listed, in input order, and the unflagged stage
  // file never is.
  EXPECT_EQ(collect_competing_registry_files(files, none),
            (Strings{"pakchunk99-MorvoRegistry_2_P.pak", "pakchunk99-MorvoRegistry_2_P.utoc", "zz_acrxs_registry_P.utoc",
                     "zz_acrxs_registry_P2.utoc", "zz_ümlaut_reg_P.utoc"}))
      << "with nothing included every flagged file competes";
  // Matching is by whole stem with only ASCII case folded. The first stem matches both pakchunk
  // files. "zz_acrxs_registry" matches neither zz_acrxs file, whose stems end in _P and _P2.
  // "zz_ÜMLAUT_REG_P" differs from "zz_ümlaut_reg_P" in a non-ASCII letter, so that file still
  // competes.
  const Strings included = {"PAKCHUNK99-morvoregistry_2_p", "zz_acrxs_registry", "zz_ÜMLAUT_REG_P"};
  EXPECT_EQ(collect_competing_registry_files(files, included),
            (Strings{"zz_acrxs_registry_P.utoc", "zz_acrxs_registry_P2.utoc", "zz_ümlaut_reg_P.utoc"}))
      << "ASCII case is ignored; a longer stem or another non-ASCII letter does not match";
}

TEST(CollectUndecidedForeignItems, ListsRegistriesNeitherParkedNorIncluded) {
  // Fields left out keep their defaults, so only rows with is_registry set and neither parked nor
  // included count; is_version_2 does not change that.
  const std::vector<ForeignItem> items = {
      {.stem = "undecided", .is_registry = true},
      {.stem = "parked", .is_registry = true, .parked = true},
      {.stem = "included", .is_registry = true, .included = true},
      {.stem = "not a registry"},
      {.stem = "also undecided", .is_registry = true, .is_version_2 = true},
  };
  EXPECT_EQ(collect_undecided_foreign_items(items), (Strings{"undecided", "also undecided"}));
  EXPECT_TRUE(collect_undecided_foreign_items({}).empty());
}

TEST(CollectStagesWithUpdates, NamesUpdatedRowsButNeverTheLegacyRow) {
  const std::vector<StageRow> rows = {
      {.stage_name = "Vargas", .update_text = "v1.1"},
      {.stage_name = "Legacy", .update_text = "v9", .is_legacy = true},
      {.stage_name = "Current"},
      {.stage_name = "Ostra", .update_text = "b7"},
  };
  // The legacy row is left out even though it has update text, and a row with no update text is
  // left out too.
  EXPECT_EQ(collect_stages_with_updates(rows), (Strings{"Vargas", "Ostra"}));
  EXPECT_TRUE(collect_stages_with_updates({}).empty());
}

TEST(CollectStageIdsAndBuilds, LeavesOutTheLegacyRow) {
  const std::vector<StageRow> rows = {
      {.stage_id = "a", .build_number = "b1-20260101-0000"},
      {.stage_id = "legacy", .build_number = "legacy-single-stage", .update_text = "v9", .is_legacy = true},
      {.stage_id = "b", .build_number = "b2-20260101-0000"},
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Pairs come out in row order, with the legacy row skipped whatever its id or build.
  EXPECT_EQ(collect_stage_ids_and_builds(rows), (Pairs{{"a", "b1-20260101-0000"}, {"b", "b2-20260101-0000"}}));
}

TEST(CollectStagePackFiles, ListsOnlyRegularFilesWithThePackExtension) {
  test::TempDir dir;
  // The extension match ignores case, so TWO.KdxStage counts. A name ending in .zip does not
  // count, a bare "kdxstage" has no extension at all, and a folder with the extension is refused.
  test::write_text_file(dir / "one.kdxstage", "x");
  test::write_text_file(dir / "TWO.KdxStage", "x");
  test::write_text_file(dir / "three.kdxstage.zip", "x");
  test::write_text_file(dir / "kdxstage", "x");
  std::filesystem::create_directories(dir / "folder.kdxstage");
  // Directory order is unspecified, so the listing is sorted before it is compared.
  auto sorted_packs = [&dir] {
    auto packs = collect_stage_pack_files(dir.path());
    std::sort(packs.begin(), packs.end());
    return packs;
  };
  EXPECT_EQ(sorted_packs(), (std::vector<std::filesystem::path>{dir / "TWO.KdxStage", dir / "one.kdxstage"}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(collect_stage_pack_files(dir / "no such folder").empty());
  EXPECT_FALSE(is_stage_pack_path(dir / "folder.kdxstage"));

  // A link to a pack is listed like the pack itself, while a dangling link is not; where links
  // cannot be made the rest is skipped.
  if (!test::make_symlink(dir / "one.kdxstage", dir / "link.kdxstage") ||
      !test::make_symlink(dir / "missing", dir / "broken.kdxstage"))
    GTEST_SKIP() << "this system does not let the test make links";
  EXPECT_EQ(sorted_packs(),
            (std::vector<std::filesystem::path>{dir / "TWO.KdxStage", dir / "link.kdxstage", dir / "one.kdxstage"}));
}

TEST(CollectDroppedFilePaths, IgnoresItemsWithoutAPath) {
  // An item without a path is dropped, and relative paths are kept as given.
  const std::vector<DroppedFile> dropped = {{"/a.kdxstage"}, {std::nullopt}, {"b.txt"}};
  EXPECT_EQ(collect_dropped_file_paths(dropped), (std::vector<std::filesystem::path>{"/a.kdxstage", "b.txt"}));
}

}  // namespace
}  // namespace kdx
