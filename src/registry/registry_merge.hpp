#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "registry/build_number.hpp"
#include "registry/container_writer.hpp"
#include "registry/error.hpp"
#include "registry/menu_card.hpp"
#include "registry/menu_tables.hpp"
#include "registry/stock_tables.hpp"

namespace kdx {

// One installed stage as the merge takes it.
struct StageMergeInput {
  std::string stage_id;
  MenuCard menu_card;
  BuildNumber build_number;
};

// What happened to the included foreign packs; all empty when none was given.
struct ForeignMergeReport {
  std::vector<std::string> merged_packs;  // display names of the packs that added rows, in merge order
  std::vector<std::string> warnings;      // every foreign-pack problem, in the order met
  std::uint64_t rows_added = 0;
};

// The result of a successful rebuild: the three written files and the foreign report.
struct RegistryOutput {
  std::filesystem::path utoc_path;
  std::filesystem::path ucas_path;
  std::filesystem::path pak_path;
  ForeignMergeReport foreign_report;
};

// The nine tables of one merge, in MENU_TABLES order.
using MenuTables = std::array<MenuTable, kMenuTableCount>;

// Per table, the A-Z folded names of the stock rows (numbered names and names outside the
// NameMap left out), taken before any row is added.
using StockRowNames = std::array<std::set<std::string, std::less<>>, kMenuTableCount>;
StockRowNames stock_row_names(const MenuTables& tables);

// Finds the stock container in the game's Paks folder and merges into it the rows of every stage
// and of every included foreign pack (given by `.utoc` path), writing "{base_name}.utoc",
// ".ucas" and ".pak" into `output_folder`. The order of `stages` and of `foreign_utocs` does not
// change the result. Nothing is written unless every stage merged; foreign-pack problems are
// warnings of the report, never errors.
RegistryResult<RegistryOutput> rebuild_registry(const std::filesystem::path& paks_folder,
                                                const std::vector<StageMergeInput>& stages,
                                                const std::vector<std::filesystem::path>& foreign_utocs,
                                                const std::filesystem::path& output_folder, std::string_view base_name);

// The same, from a known stock `.utoc`.
RegistryResult<RegistryOutput> merge_registry(const std::filesystem::path& stock_utoc,
                                              const std::vector<StageMergeInput>& stages,
                                              const std::vector<std::filesystem::path>& foreign_utocs,
                                              const std::filesystem::path& output_folder, std::string_view base_name);

// The table's rows encoded back into its package, as the container writer takes it.
RegistryResult<MergedPackage> serialize_menu_table(MenuTable table);

}  // namespace kdx
