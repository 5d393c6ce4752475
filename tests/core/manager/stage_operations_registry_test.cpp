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

}  // namespace
}  // namespace kdx
