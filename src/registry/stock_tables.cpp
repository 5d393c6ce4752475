/*
 * Finds the stock IoStore container that holds every menu table, loads each table's package and
 * decoded rows from it, and lets a merge look up, clone and append rows by name with A-Z folded.
 * MenuTable keeps a lazily grown map from folded row name to row position. find_row first takes in
 * rows appended since the last lookup, then checks that the hit still names the requested row, and
 * rebuilds the map when rows have shrunk or been renamed in place. add_row goes through has_row,
 * so a name already present in any letter case is refused before anything is appended.
 */
#include "registry/stock_tables.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/unversioned.hpp"

namespace kdx {

namespace {

// The text of a row name when a lookup may consider it: number 0 and an index inside the NameMap.
const std::string* row_name_text(const ZenPackage& package, FName name) {
  // A numbered name or an index past the NameMap yields null, so such rows are never indexed,
  // never found and never count as duplicates.
  if (name.number != 0 || name.index >= package.names.size()) return nullptr;
  return &package.names[name.index];
}

// A container that fails to open counts as not holding the tables, so the search moves on to the
// next candidate instead of failing.
bool holds_every_menu_table(const std::filesystem::path& utoc) {
  auto container = IoStoreContainer::open(utoc);
  if (!container) return false;
  return std::all_of(MENU_TABLES.begin(), MENU_TABLES.end(),
                     [&](const MenuTableSpec& spec) { return container->has_chunk(menu_table_chunk_id(spec)); });
}

}  // namespace

void MenuTable::index_new_rows() const {
  const auto& rows = datatable.rows;
  // More indexed rows than rows means rows were removed, and stored positions could point past the
  // end, so the map is started over.
  if (indexed_rows_ > rows.size()) forget_row_index();
  // try_emplace keeps the first position of a folded name: with "Foo" at row 3 and "FOO" at row 7,
  // lookups of either return row 3.
  for (; indexed_rows_ < rows.size(); ++indexed_rows_)
    if (const std::string* text = row_name_text(package, rows[indexed_rows_].name))
      row_index_.try_emplace(ascii_lowercase(*text), indexed_rows_);
}

void MenuTable::forget_row_index() const {
  row_index_.clear();
  indexed_rows_ = 0;
}

const DataTableRow* MenuTable::find_row(std::string_view name) const {
  const std::string key = ascii_lowercase(name);
  const auto& rows = datatable.rows;
  index_new_rows();
  auto hit = row_index_.find(key);
  const auto names_it = [&](std::size_t row) {
    const std::string* text = row < rows.size() ? row_name_text(package, rows[row].name) : nullptr;
    return text != nullptr && eq_ignore_ascii_case(*text, name);
  };
  // The map is keyed by folded name, so an entry can point to a row that now carries another name;
  // one rebuild and a second search settle it.
  if (hit != row_index_.end() && !names_it(hit->second)) {  // a row was changed in place
    forget_row_index();
    index_new_rows();
    hit = row_index_.find(key);
  }
  // The pointer is into datatable.rows, so a later add_row push_back can invalidate it.
  return hit == row_index_.end() ? nullptr : &rows[hit->second];
}

bool MenuTable::has_row(std::string_view name) const { return find_row(name) != nullptr; }

RegistryResult<StructFields> MenuTable::clone_template_row(std::string_view name) const {
  const DataTableRow* row = find_row(name);
  if (!row) return tl::unexpected(RegistryError::template_row_not_found(std::string(name), std::string(spec->name)));
  return row->fields;  // copying a field list is deep
}

RegistryResult<void> MenuTable::add_row(std::string_view name, StructFields fields) {
  if (has_row(name)) return tl::unexpected(RegistryError::duplicate_row(std::string(name), std::string(spec->name)));
  // The new name is interned with number 0, so row_name_text accepts it and later lookups and
  // duplicate checks see the row.
  datatable.rows.push_back(DataTableRow{FName{package.intern_name(name), 0}, std::move(fields)});
  return {};
}

ChunkId menu_table_chunk_id(const MenuTableSpec& spec) {
  return ChunkId::make(spec.package_id, ChunkType::ExportBundleData);
}

bool has_utoc_extension(const std::filesystem::path& path) {
  // Example: "a.UTOC" gives ".UTOC", five bytes whose last four match; ".utocx" and a bare "utoc"
  // file name are refused.
  const std::string extension = path_to_utf8(path.extension());  // with its dot, empty when there is none
  return extension.size() == 5 && is_valid_utf8(extension) && eq_ignore_ascii_case(extension.substr(1), "utoc");
}

RegistryResult<std::filesystem::path> find_stock_container(const std::filesystem::path& paks_folder) {
  std::error_code ec;
  const std::filesystem::path preferred = paks_folder / kPreferredStockContainer;
  // The error_code overload keeps exists from throwing; an error reads as false and falls back to
  // scanning the folder.
  if (std::filesystem::exists(preferred, ec) && holds_every_menu_table(preferred)) return preferred;

  const auto not_found = [&] {
    return tl::unexpected(RegistryError::unsupported(
        fmt::format("could not find stock pakchunk containing all 9 menu DataTables in {}", path_to_utf8(paks_folder))));
  };
  std::vector<std::filesystem::path> candidates;
  std::filesystem::directory_iterator it(paks_folder, ec);
  if (ec) return not_found();
  // An iteration error ends the loop, and the candidates gathered so far are still tried.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (has_utoc_extension(it->path())) candidates.push_back(it->path());
  // Sorting makes the choice independent of the order the directory iterator returns entries.
  std::sort(candidates.begin(), candidates.end());
  for (const auto& candidate : candidates)
    if (holds_every_menu_table(candidate)) return candidate;
  return not_found();
}

RegistryResult<MenuTable> load_stock_table(const IoStoreContainer& container, const PackageImportMap& imports,
                                           std::size_t index) {
  const MenuTableSpec& spec = MENU_TABLES.at(index);
  const Bytes bytes = KDX_TRY(container.read_chunk(menu_table_chunk_id(spec)));
  MenuTable table;
  table.package = KDX_TRY(ZenPackage::parse(bytes));
  table.datatable = KDX_TRY(read_datatable_export(table.package.export_data, spec.schema));
  // A package with no entry in the import map keeps an empty import list.
  if (auto found = imports.find(spec.package_id); found != imports.end()) table.imported_package_ids = found->second;
  table.spec = &spec;
  return table;
}

std::optional<std::string> lowercase_name_at(const ZenPackage& package, FName name) {
  const std::string* text = row_name_text(package, name);
  if (!text) return std::nullopt;
  return ascii_lowercase(*text);
}

}  // namespace kdx
