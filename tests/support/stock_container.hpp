#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/endian.hpp"
#include "registry/menu_tables.hpp"
#include "registry/property_value.hpp"
#include "registry/zen_package.hpp"

namespace kdx::test {

// One menu table of a synthetic game build: its package, its rows and the package ids that the
// container header lists as its imports.
struct StockTable {
  ZenPackage package;
  DataTableExport datatable;
  std::vector<std::uint64_t> imported_package_ids;
};
using StockTables = std::array<StockTable, kMenuTableCount>;

// The nine stock tables, in MENU_TABLES order, with the schemas of MENU_TABLES and the rows a merge
// copies: "Default" rows; per surface the location rows "Alsace", "Wales", "Sweden" (and
// "Greece"), the variant rows "AlsaceS2MunsterFullForward", "WelesS4HafrenSouthFullForward",
// "SwedenS1VargasenFullForward" with five sectors each, the loading-screen rows "Munster",
// "WalesS4HafrenSouth", "SwedenS1Vargasen"; logo and background rows per region; and the calendar
// presets "{Region}Weekend{Short,Medium,Long}" whose nested event arrays hold 3, 5 and 7 events.
// Tests may change the tables before writing them.
StockTables stock_tables();

// The package bytes of one table: its rows encoded into its export, then the package written.
Bytes stock_package_bytes(const StockTable& table);

// A package of the container that is none of the nine tables.
inline constexpr const char* kUnrelatedStockPackage = "/Game/UI/Fonts/F_Main";

struct StockContainerOptions {
  std::string base_name = "pakchunk1-Windows";
  std::bitset<kMenuTableCount> tables = std::bitset<kMenuTableCount>().set();  // the tables whose chunks it holds
  std::uint32_t block_size = 0x1000;  // the package chunks span several blocks
};

// Writes "<base_name>.utoc" and "<base_name>.ucas" into `folder` (created when missing): the
// chosen tables as stored blocks, an unrelated package and a container header with every
// package's imports. Returns the `.utoc` path.
std::filesystem::path write_stock_container(const std::filesystem::path& folder, const StockTables& tables,
                                            const StockContainerOptions& options = {});
// The same with the default tables: one call gives a complete stock container.
std::filesystem::path write_stock_container(const std::filesystem::path& folder,
                                            const StockContainerOptions& options = {});

}  // namespace kdx::test
