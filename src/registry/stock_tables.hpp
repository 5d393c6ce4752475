#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/error.hpp"
#include "registry/iostore.hpp"
#include "registry/menu_tables.hpp"
#include "registry/property_value.hpp"
#include "registry/zen_package.hpp"

namespace kdx {

// The stock container is looked for under this name first.
inline constexpr std::string_view kPreferredStockContainer = "pakchunk1-Windows.utoc";

// One of the nine menu tables while a merge runs: the parsed package, its decoded rows, the
// package ids its stock container header lists as imports, and its schedule entry. Stock rows are
// never changed or removed; new rows are appended.
struct MenuTable {
  ZenPackage package;
  DataTableExport datatable;
  std::vector<std::uint64_t> imported_package_ids;
  const MenuTableSpec* spec = nullptr;

  // True when a row's name (number 0, inside the NameMap) equals `name` with A-Z folded.
  bool has_row(std::string_view name) const;
  // A deep copy of the fields of the first row named `name`.
  RegistryResult<StructFields> clone_template_row(std::string_view name) const;
  // Appends a row under `name` (interned into the package) unless a row of that name exists.
  RegistryResult<void> add_row(std::string_view name, StructFields fields);

 private:
  // The position of the first row of each A-Z folded name, for the rows up to `indexed_rows_`;
  // rows appended since are taken in at the next lookup. Rows are meant to change only by being
  // appended: an index that no longer matches them (fewer rows, or a hit on a row of another
  // name) is built again.
  mutable std::unordered_map<std::string, std::size_t> row_index_;
  mutable std::size_t indexed_rows_ = 0;

  const DataTableRow* find_row(std::string_view name) const;
  void index_new_rows() const;
  void forget_row_index() const;
};

// The chunk id of a table's package: its package id, index 0, ExportBundleData.
ChunkId menu_table_chunk_id(const MenuTableSpec& spec);

// The `.utoc` in the Paks folder that holds all nine menu tables: pakchunk1-Windows.utoc when it
// qualifies, else the first qualifying `.utoc` in file-name byte order.
RegistryResult<std::filesystem::path> find_stock_container(const std::filesystem::path& paks_folder);

// True when the file name's extension is "utoc" with A-Z folded (and nothing longer).
bool has_utoc_extension(const std::filesystem::path& path);

// Reads, parses and decodes table `index` of MENU_TABLES from an open stock container.
RegistryResult<MenuTable> load_stock_table(const IoStoreContainer& container, const PackageImportMap& imports,
                                           std::size_t index);

// The row name with A-Z folded; none for a numbered name or an index outside the NameMap.
std::optional<std::string> lowercase_name_at(const ZenPackage& package, FName name);

}  // namespace kdx
