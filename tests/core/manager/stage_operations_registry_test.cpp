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

  std::filesystem::remove(g.mods / "zz_kdx_registry_P.ucas");
  auto rebuilt = rebuild();
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(rebuilt->stage_count, 1u);
  EXPECT_EQ(stages_in_container({"s", "t"}), std::vector<std::string>{"t"});
  EXPECT_TRUE(settled());
}

TEST_F(StageOperationsRegistryTest, APackTheRebuildRefusesForItsCardIsRefusedByThePreviewWithTheSameText) {
  auto path = pack("s", [](test::TestPack& p) {
    MenuCard card = test::mergeable_menu_card("r", "s");
    for (auto& variant : card.variants)
      if (!variant.elevation_map_row) variant.elevation_map_row = variant.map_small_row;
    card.track.row_name = "ss_s";
    p.set_menu_card(card);
  });
  auto previewed = preview_install(g.manager, path, services);
  ASSERT_FALSE(previewed);
  auto installed = install(path);
  ASSERT_FALSE(installed);
  EXPECT_EQ(previewed.error(), installed.error());
  EXPECT_EQ(previewed.error().message(),
            "registry error: invalid menu_card.json: DT_Tracks row_name 'ss_s' must equal DT_Levels row_name 'SS_s'");
  EXPECT_TRUE(mods_files().empty()) << "the install changed nothing in ~mods";
  EXPECT_FALSE(std::filesystem::exists(g.manager.journal_path()));
}

}  // namespace
}  // namespace kdx
