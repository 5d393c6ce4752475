#include "registry/foreign_merge.hpp"

#include <optional>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/iostore.hpp"
#include "registry/unversioned.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

RegistryResult<void> remap_fname(FName& name, const ZenPackage& foreign, MenuTable& table) {
  if (name.index >= foreign.names.size())
    return tl::unexpected(RegistryError::unsupported(fmt::format("out-of-bounds FName index {}", name.index)));
  name.index = table.package.intern_name(foreign.names[name.index]);
  return {};
}

// Reads, parses and decodes one table of a foreign pack; none (after a warning) when any step fails.
std::optional<std::pair<ZenPackage, DataTableExport>> read_foreign_table(const IoStoreContainer& container,
                                                                          const MenuTableSpec& spec,
                                                                          const std::string& pack,
                                                                          ForeignMergeReport& report) {
  auto bytes = container.read_chunk(menu_table_chunk_id(spec));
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
    if (row.name.number != 0 || row.name.index >= foreign.names.size()) continue;
    const std::string& name = foreign.names[row.name.index];
    if (stock_names.contains(ascii_lowercase(name)) || table.has_row(name)) continue;
    if (auto remapped = remap_fields(row.fields, foreign, table); !remapped) {
      report.warnings.push_back(fmt::format("Skipped row '{}' in {} from '{}': NameMap remap error ({})", name,
                                            table.spec->name, pack, remapped.error().message()));
      continue;
    }
    if (table.add_row(name, std::move(row.fields))) ++added;
  }
  return added;
}

}  // namespace

std::string foreign_pack_display_name(const std::filesystem::path& utoc_path) {
  const std::filesystem::path file_name = utoc_path.filename();
  const std::string text = file_name.string();
  if (text.empty() || text == "." || text == ".." || !is_valid_utf8(text)) return "foreign.utoc";
  return text;
}

void merge_foreign_pack(const std::filesystem::path& utoc_path, const StockRowNames& stock_names, MenuTables& tables,
                        ForeignMergeReport& report) {
  const std::string pack = foreign_pack_display_name(utoc_path);
  auto container = IoStoreContainer::open(utoc_path);
  if (!container) {
    report.warnings.push_back(
        fmt::format("Skipped foreign pack '{}': unable to open IoStore container ({})", pack, container.error().message()));
    return;
  }
  std::uint64_t added = 0;
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    const MenuTableSpec& spec = MENU_TABLES[i];
    if (!container->has_chunk(menu_table_chunk_id(spec))) continue;
    auto table = read_foreign_table(*container, spec, pack, report);
    if (!table) continue;
    added += merge_foreign_rows(table->first, table->second, stock_names[i], tables[i], pack, report);
  }
  if (added == 0) return;
  report.merged_packs.push_back(pack);
  report.rows_added += added;
}

RegistryResult<void> remap_names(PropertyValue& value, const ZenPackage& foreign, MenuTable& table) {
  if (auto* name = value.as<PV::Name>()) return remap_fname(name->name, foreign, table);
  if (auto* text = value.as<PV::TextStringTable>()) return remap_fname(text->table, foreign, table);
  if (auto* path = value.as<PV::SoftObjectPath>()) {
    KDX_TRY(remap_fname(path->package, foreign, table));
    return remap_fname(path->asset, foreign, table);
  }
  if (auto* fields = value.as<PV::Struct>()) return remap_fields(fields->fields, foreign, table);
  if (auto* array = value.as<PV::Array>()) {
    for (PV& element : array->elements) KDX_TRY(remap_names(element, foreign, table));
  } else if (auto* set = value.as<PV::Set>()) {
    for (PV& element : set->elements) KDX_TRY(remap_names(element, foreign, table));
  } else if (auto* map = value.as<PV::Map>()) {
    for (MapEntry& entry : map->entries) {
      KDX_TRY(remap_names(entry.key, foreign, table));
      KDX_TRY(remap_names(entry.value, foreign, table));
    }
  } else if (auto* optional = value.as<PV::Optional>(); optional && optional->value) {
    return remap_names(*optional->value, foreign, table);
  }
  return {};
}

}  // namespace kdx
