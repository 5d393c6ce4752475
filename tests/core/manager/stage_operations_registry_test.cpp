/*
 * Checks the operations with the registry engine merging into the synthetic stock container: after
 * installs, a removal and a rebuild, the written container holds the track rows of just the
 * installed stages, and the install preview refuses a bad card with the same error the install
 * gives. The table-driven test builds a fresh fixture per case, installs stage "a", then previews
 * and installs a mergeable pack edited by the case, comparing both messages with the expected
 * ones.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "stage_operations_fixture.hpp"
#include "support/merge_fixtures.hpp"

namespace kdx {
namespace {

// The same operations with the registry engine itself merging into the synthetic stock container.
class StageOperationsRegistryTest : public ::testing::Test, protected test::StageOperationsFixture {
 protected:
  void SetUp() override { use_registry_engine(); }
  // Which of the stages have their track row in the written container's nine tables.
  std::vector<std::string> stages_in_container(std::initializer_list<const char*> ids) const {
    // Reads the tables out of the written .utoc and looks in the tracks table for the row "SS_"
    // plus each id, as "SS_s" for "s"; the ids found come back in the order given.
    auto tables = test::read_container_tables(g.mods / "zz_kdx_registry_P.utoc");
    std::vector<std::string> present;
    for (const char* id : ids)
      if (test::find_row(tables[menu_table::Tracks], std::string("SS_") + id)) present.push_back(id);
    return present;
  }
};

TEST_F(StageOperationsRegistryTest, TheWrittenRegistryHoldsTheRowsOfExactlyTheInstalledStages) {
  auto first = install(mergeable_pack("s"));
  ASSERT_TRUE(first) << int(first.error().kind) << " " << first.error().message();
  EXPECT_EQ(stages_in_container({"s", "t"}), std::vector<std::string>{"s"});
  EXPECT_TRUE(settled());

  auto second = install(mergeable_pack("t"));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(stages_in_container({"s", "t"}), (std::vector<std::string>{"s", "t"}));

  auto removal = remove("s");
  ASSERT_TRUE(removal) << removal.error().message();
  EXPECT_EQ(stages_in_container({"s", "t"}), std::vector<std::string>{"t"});

  // Deleting one container file makes the rebuild write it again; only "t" is still installed, so
  // one stage is counted.
  std::filesystem::remove(g.mods / "zz_kdx_registry_P.ucas");
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->stage_count, 1u);
  EXPECT_EQ(stages_in_container({"s", "t"}), std::vector<std::string>{"t"});
  EXPECT_TRUE(settled());
}

TEST_F(StageOperationsRegistryTest, APackTheRebuildRefusesForItsCardIsRefusedByThePreviewWithTheSameText) {
  // The lower-case track row no longer equals the level row "SS_s", which the card check refuses.
  auto path = mergeable_pack("s", [](MenuCard& card) { card.track.row_name = "ss_s"; });
  auto previewed = preview_install(g.manager, path, services);
  ASSERT_FALSE(previewed);
  auto installed = install(path);
  ASSERT_FALSE(installed);
  EXPECT_EQ(previewed.error(), installed.error());
  EXPECT_EQ(previewed.error().message(),
            "registry error: invalid menu_card.json: DT_Tracks row_name 'ss_s' must equal DT_Levels row_name 'SS_s'");
  // An empty ~mods and no journal show the refusal came before any transaction began.
  EXPECT_TRUE(mods_files().empty()) << "the install changed nothing in ~mods";
  EXPECT_FALSE(std::filesystem::exists(g.manager.journal_path()));
}

// With stage "a" installed through the real install, the mergeable pack of `stage_id` with `edit`
// applied to its card: what its preview and its install say. The preview must refuse what the
// install's rebuild refuses, so that the player is never asked to consent to an install that fails.
TEST(InstallPreview, ThePreviewRefusesTheCardsAndRowClashesTheInstallRefuses) {
  struct Case {
    const char* what;
    std::string stage_id;
    std::function<void(MenuCard&)> edit;
    std::string preview_error;  // empty: the preview passes
    std::string install_error;  // empty: the install passes
  };
  const std::string no_surface =
      "registry error: invalid menu_card.json: variant 'b_Forward' must specify either 'surface' or "
      "'surface_template_row'";
  const std::string too_long =
      "registry error: invalid menu_card.json: FName exceeds maximum length of 256 bytes (257 bytes)";
  const std::string over_300 =
      "registry error: invalid menu_card.json: FName exceeds maximum length of 256 bytes (300 bytes)";
  // A 300-byte name, 44 bytes over the 256-byte limit the messages name.
  const std::string name_300(300, 'n');
  // The prefix is 17 bytes, so with 283 'p' the path is 300 bytes, the size named in over_300.
  const std::string path_300 = "/Game/kdx/r/b/UI/" + std::string(300 - 17, 'p');
  auto repeat_variant = [](std::string row_name) {
    return [row_name](MenuCard& c) {
      // Copies the first variant and gives the second one `row_name`, so two variant rows collide
      // either exactly or in other letter case.
      c.variants.push_back(c.variants[0]);
      c.variants[1].row_name = row_name;
    };
  };
  // Where the clash is with the installed stage, only the preview names stage "a" in its text; the
  // cases with both strings empty must pass both.
  const Case cases[] = {
      {"a variant row repeated", "b", repeat_variant("b_Forward"),
       "registry error: duplicate row 'b_Forward' in table 'DT_TracksVariants'",
       "registry error: duplicate row 'b_Forward' in table 'DT_TracksVariants'"},
      {"a variant row repeated in other letter case", "b", repeat_variant("B_FORWARD"),
       "registry error: duplicate row 'B_FORWARD' in table 'DT_TracksVariants'",
       "registry error: duplicate row 'B_FORWARD' in table 'DT_TracksVariants'"},
      {"a texture asset name over the name limit", "b",
       [&](MenuCard& c) { c.tracks_textures[0].asset_name = name_300; }, over_300, over_300},
      {"a texture package path over the name limit", "b",
       [&](MenuCard& c) { c.tracks_textures[1].package_path = path_300; }, over_300, over_300},
      {"a logo asset name over the name limit", "b", [&](MenuCard& c) { c.location.logo->asset_name = name_300; },
       over_300, over_300},
      {"a level asset name over the name limit", "b", [&](MenuCard& c) { c.level.asset_name = name_300; }, over_300,
       over_300},
      {"a texture row repeated, whose second entry the rebuild never writes", "b",
       [&](MenuCard& c) { c.tracks_textures.push_back({"MAP_B", "Default", path_300, name_300}); }, "", ""},
      {"a variant without any surface", "b", [](MenuCard& c) { c.variants[0].surface_template_row = " "; },
       no_surface, no_surface},
      {"a variant row one byte over the name limit", "b",
       [](MenuCard& c) { c.variants[0].row_name = std::string(257, 'v'); }, too_long, too_long},
      // The location key fits; the calendar preset "<key>WeekendShort" made of it does not.
      {"a location key whose preset row is over the limit", "b",
       [](MenuCard& c) { c.location.row_name = std::string(245, 'L'); }, too_long, too_long},
      {"the level row of the installed stage in other letter case", "b",
       [](MenuCard& c) { c.level.row_name = c.track.row_name = "ss_A"; },
       "registry error: duplicate row 'ss_A' in table 'DT_Levels' (the installed stage 'a' already adds it)",
       "registry error: duplicate row 'ss_A' in table 'DT_Levels'"},
      {"a variant row of the installed stage", "b", [](MenuCard& c) { c.variants[0].row_name = "A_FORWARD"; },
       "registry error: duplicate row 'A_FORWARD' in table 'DT_TracksVariants' (the installed stage 'a' already adds "
       "it)",
       "registry error: duplicate row 'A_FORWARD' in table 'DT_TracksVariants'"},
      {"the installed location key in other letter case", "b", [](MenuCard& c) { c.location.row_name = "loc_r"; },
       "registry error: duplicate row 'loc_r' in table 'DT_TracksLocationsLogos' (the installed stage 'a' already "
       "adds it)",
       "registry error: duplicate row 'loc_r' in table 'DT_TracksLocationsLogos'"},
      {"a texture row the installed stage adds too, which the rebuild adds once", "b",
       [](MenuCard& c) {
         // "MAP_a" is a texture row stage "a" already adds; the track and the first variant point
         // at it too, and preview and install both pass.
         c.tracks_textures[0].row_name = "MAP_a";
         c.track.map_texture_row = c.variants[0].map_small_row = c.variants[0].elevation_map_row = "MAP_a";
       },
       "", ""},
      {"an update of the installed stage itself", "a", [](MenuCard&) {}, "", ""},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    // A fresh fixture per case, so each starts with only stage "a" installed and none of an
    // earlier case's files.
    test::StageOperationsFixture f;
    f.use_registry_engine();
    // Stage "a" goes through the real install so its rows are in the container the later preview
    // and install check against.
    auto installed_a = f.install(f.mergeable_pack("a"));
    ASSERT_TRUE(installed_a) << installed_a.error().message();
    auto path = f.mergeable_pack(test_case.stage_id, test_case.edit);
    auto previewed = preview_install(f.g.manager, path, f.services);
    // A passing result maps to the empty string, so one comparison covers both the cases that must
    // pass and those that must fail.
    EXPECT_EQ(previewed ? std::string() : previewed.error().message(), test_case.preview_error);
    auto installed = f.install(path);
    EXPECT_EQ(installed ? std::string() : installed.error().message(), test_case.install_error);
  }
}

}  // namespace
}  // namespace kdx
