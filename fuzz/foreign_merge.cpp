// Merges the input as a foreign registry pack into nine small menu tables. The input is a 4-byte
// little-endian length, that many bytes of `.utoc`, then the `.ucas`. Compressed blocks meet the
// Oodle runtime beside the program, absent here.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "registry/foreign_merge.hpp"
#include "scratch_folder.hpp"

namespace {

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Nine tables, each with a "Default" row and the stock row names that the merge consults.
kdx::MenuTables small_tables() {
  kdx::MenuTables tables;
  for (std::size_t i = 0; i < kdx::kMenuTableCount; ++i) {
    tables[i].spec = &kdx::MENU_TABLES[i];
    (void)tables[i].add_row("Default", {});
  }
  return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t utoc_size = std::min<std::size_t>(size - 4, data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24);
  const std::span<const std::uint8_t> rest(data + 4, size - 4);
  const auto& folder = kdx::fuzz::scratch_folder("kdx_fuzz_foreign_");
  write_file(folder / "pack.utoc", rest.first(utoc_size));
  write_file(folder / "pack.ucas", rest.subspan(utoc_size));

  static const kdx::MenuTables prototype = small_tables();
  static const kdx::StockRowNames stock_names = kdx::stock_row_names(prototype);
  kdx::MenuTables tables = prototype;
  kdx::ForeignMergeReport report;
  kdx::merge_foreign_pack(folder / "pack.utoc", stock_names, tables, report);
  return 0;
}
