/*
 * Merges the DataTable rows of foreign IoStore packs into the menu tables. merge_foreign_pack
 * opens a pack's container, and for each menu table whose chunk it holds, reads and decodes that
 * table, then hands its rows to merge_foreign_rows. A row is taken only when its name is new. All
 * its FNames are first checked against the pack's NameMap and the writable-name rule, and only
 * then are they interned into the table's package and the row added. Each failure becomes a
 * warning in the report, and the next table or row is tried.
 */
#include "registry/foreign_merge.hpp"

#include <functional>
#include <optional>

#include <fmt/format.h>

#include "base/allocation_failure.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/iostore.hpp"
#include "registry/unversioned.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

// An FName is usable only when its index lies inside the foreign pack's names; its number is not
// checked here.
RegistryResult<void> check_in_pack(const FName& name, const ZenPackage& foreign) {
  if (name.index >= foreign.names.size())
    return tl::unexpected(RegistryError::unsupported(fmt::format("out-of-bounds FName index {}", name.index)));
  return {};
}

RegistryResult<void> remap_fname(FName& name, const ZenPackage& foreign, MenuTable& table) {
  KDX_TRY(check_in_pack(name, foreign));
  // Replaces the foreign index with the table package's index for the same text, so the value now
  // refers to the merged NameMap.
  name.index = table.package.intern_name(foreign.names[name.index]);
  return {};
}

RegistryResult<void> check_writable(std::string_view text) {
  if (auto problem = fname_write_problem(text)) return tl::unexpected(RegistryError::unsupported(std::move(*problem)));
  return {};
}

// Calls `visit` on every FName the value holds, in the order remap_names takes them, until one fails.
RegistryResult<void> for_each_fname(PropertyValue& value, const std::function<RegistryResult<void>(FName&)>& visit) {
  if (auto* name = value.as<PV::Name>()) return visit(name->name);
  if (auto* text = value.as<PV::TextStringTable>()) return visit(text->table);
  if (auto* path = value.as<PV::SoftObjectPath>()) {
    KDX_TRY(visit(path->package));
    return visit(path->asset);
  }
  // Containers recurse into their elements, and for a map each key is visited before its value; an
  // empty optional holds no names.
  if (auto* fields = value.as<PV::Struct>()) {
    for (StructField& field : fields->fields) KDX_TRY(for_each_fname(field.value, visit));
  } else if (auto* array = value.as<PV::Array>()) {
    for (PV& element : array->elements) KDX_TRY(for_each_fname(element, visit));
  } else if (auto* set = value.as<PV::Set>()) {
    for (PV& element : set->elements) KDX_TRY(for_each_fname(element, visit));
  } else if (auto* map = value.as<PV::Map>()) {
    for (MapEntry& entry : map->entries) {
      KDX_TRY(for_each_fname(entry.key, visit));
      KDX_TRY(for_each_fname(entry.value, visit));
    }
  } else if (auto* optional = value.as<PV::Optional>(); optional && optional->value) {
    return for_each_fname(*optional->value, visit);
  }
  return {};
}

// Every name a row would bring into the merged table, its own name first, must lie in the pack's
// names and fit a NameMap entry; all are checked before any is interned, so a row that cannot be
// written later leaves the table as it was.
RegistryResult<void> check_row_names(std::string_view row_name, StructFields& fields, const ZenPackage& foreign) {
  // The row name is only checked for writability, since it is text taken from the pack, not an
  // FName index.
  KDX_TRY(check_writable(row_name));
  auto check = [&](FName& name) -> RegistryResult<void> {
    KDX_TRY(check_in_pack(name, foreign));
    return check_writable(foreign.names[name.index]);
  };
  for (StructField& field : fields) KDX_TRY(for_each_fname(field.value, check));
  return {};
}

// Reads, parses and decodes one table of a foreign pack; none (after a warning) when any step fails.
std::optional<std::pair<ZenPackage, DataTableExport>> read_foreign_table(const IoStoreContainer& container,
                                                                          const MenuTableSpec& spec,
                                                                          const std::string& pack,
                                                                          ForeignMergeReport& report) {
  // The read runs under catching_allocation_failure, with RegistryError::io building its error, so
  // that step also ends in a warning rather than a failure.
  auto bytes =
      catching_allocation_failure([&] { return container.read_chunk(menu_table_chunk_id(spec)); }, RegistryError::io);
  if (!bytes) {
    report.warnings.push_back(fmt::format("Skipped {}.{} from '{}': failed to read chunk ({})", pack, spec.name, pack,
                                          bytes.error().message()));
    return std::nullopt;
  }
  auto package = ZenPackage::parse(*bytes);
  if (!package) {
    report.warnings.push_back(fmt::format("Skipped {} from '{}': incompatible Zen package ({})", spec.name, pack,
                                          package.error().message()));
    return std::nullopt;
  }
  // Decoding follows the stock table's schema, so a pack whose table has another layout is refused
  // here.
  auto datatable = read_datatable_export(package->export_data, spec.schema);
  if (!datatable) {
    report.warnings.push_back(fmt::format("Skipped {} from '{}': incompatible DataTable schema ({})", spec.name, pack,
                                          datatable.error().message()));
    return std::nullopt;
  }
  return std::pair{std::move(*package), std::move(*datatable)};
}

RegistryResult<void> remap_fields(StructFields& fields, const ZenPackage& foreign, MenuTable& table) {
  for (StructField& field : fields) KDX_TRY(remap_names(field.value, foreign, table));
  return {};
}

// Adds the table's new rows to `table`; the number added.
std::uint64_t merge_foreign_rows(const ZenPackage& foreign, DataTableExport& datatable,
                                 const std::set<std::string, std::less<>>& stock_names, MenuTable& table,
                                 const std::string& pack, ForeignMergeReport& report) {
  std::uint64_t added = 0;
  for (DataTableRow& row : datatable.rows) {
    // Only rows whose name has instance number 0 and lies in the pack's names are candidates;
    // others are skipped without a warning.
    if (row.name.number != 0 || row.name.index >= foreign.names.size()) continue;
    const std::string& name = foreign.names[row.name.index];
    // Stock names are held lower-case, so a variant of a stock row that differs only in case is
    // still skipped; has_row also drops rows already in the table, including those added from
    // earlier packs.
    if (stock_names.contains(ascii_lowercase(name)) || table.has_row(name)) continue;
    auto remapped = check_row_names(name, row.fields, foreign);
    // The remap runs only after every check has passed, so a rejected row leaves no interned names
    // behind.
    if (remapped) remapped = remap_fields(row.fields, foreign, table);
    if (!remapped) {
      report.warnings.push_back(fmt::format("Skipped row '{}' in {} from '{}': NameMap remap error ({})",
                                            cut_for_message(name), table.spec->name, pack,
                                            remapped.error().message()));
      continue;
    }
    // Counted only when add_row reports that the row went in.
    if (table.add_row(name, std::move(row.fields))) ++added;
  }
  return added;
}

}  // namespace

std::string foreign_pack_display_name(const std::filesystem::path& utoc_path) {
  const std::filesystem::path file_name = utoc_path.filename();
  const std::string text = path_to_utf8(file_name);
  // An empty, dot or dot-dot file name, or one that is not valid UTF-8, cannot name the pack in a
  // warning, so the fixed name is used instead.
  if (text.empty() || text == "." || text == ".." || !is_valid_utf8(text)) return "foreign.utoc";
  return text;
}

void merge_foreign_pack(const std::filesystem::path& utoc_path, const StockRowNames& stock_names, MenuTables& tables,
                        ForeignMergeReport& report) {
  const std::string pack = foreign_pack_display_name(utoc_path);
  // Held to the bound of a stage pack's `.utoc`: a foreign container is outside data like a pack.
  auto container =
      catching_allocation_failure([&] { return IoStoreContainer::open(utoc_path, kMaxUtocBytes); }, RegistryError::io);
  if (!container) {
    report.warnings.push_back(
        fmt::format("Skipped foreign pack '{}': unable to open IoStore container ({})", pack, container.error().message()));
    return;
  }
  std::uint64_t added = 0;
  // MENU_TABLES, stock_names and tables share one index, so position i names the same table in all
  // three.
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    const MenuTableSpec& spec = MENU_TABLES[i];
    // A pack that lacks a table's chunk has nothing for that table, and this is not a warning.
    if (!container->has_chunk(menu_table_chunk_id(spec))) continue;
    auto table = read_foreign_table(*container, spec, pack, report);
    if (!table) continue;
    added += merge_foreign_rows(table->first, table->second, stock_names[i], tables[i], pack, report);
  }
  // A pack that contributed no row is not listed as merged, even when it opened and decoded
  // without trouble.
  if (added == 0) return;
  report.merged_packs.push_back(pack);
  report.rows_added += added;
}

RegistryResult<void> remap_names(PropertyValue& value, const ZenPackage& foreign, MenuTable& table) {
  // The traversal is the same one check_row_names used, so every FName that passed the check is
  // the one remapped here.
  return for_each_fname(value, [&](FName& name) { return remap_fname(name, foreign, table); });
}

}  // namespace kdx
