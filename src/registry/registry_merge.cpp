/*
 * Rebuilds the menu registry. It loads the stock menu tables from the stock container, adds every
 * stage's rows in a fixed order, and then folds in rows from any foreign packs. Each table is then
 * encoded back into its package, and one merged container is written. Stock row names are captured
 * before any stage row is added, and only when foreign packs are given. Every table is serialized
 * before the container writer runs, so a failure at any earlier step returns with nothing written.
 */
#include "registry/registry_merge.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "base/allocation_failure.hpp"
#include "base/try.hpp"
#include "registry/foreign_merge.hpp"
#include "registry/iostore.hpp"
#include "registry/location_rows.hpp"
#include "registry/stage_rows.hpp"
#include "registry/unversioned.hpp"

namespace kdx {
namespace {

RegistryResult<MenuTables> load_stock_tables(const std::filesystem::path& stock_utoc) {
  const IoStoreContainer container = KDX_TRY(IoStoreContainer::open(stock_utoc));
  const PackageImportMap imports = KDX_TRY(container.read_container_header());
  MenuTables tables;
  // The first table that fails to load ends the whole load with its error.
  for (std::size_t i = 0; i < kMenuTableCount; ++i) tables[i] = KDX_TRY(load_stock_table(container, imports, i));
  return tables;
}

// The stages in merge order: by location row name, then track row name, then stage id, as bytes.
std::vector<const StageMergeInput*> merge_order(const std::vector<StageMergeInput>& stages) {
  std::vector<const StageMergeInput*> ordered;
  ordered.reserve(stages.size());
  // The pointers refer into `stages`, so the result is usable only while that vector lives
  // unchanged.
  for (const StageMergeInput& stage : stages) ordered.push_back(&stage);
  std::stable_sort(ordered.begin(), ordered.end(), [](const StageMergeInput* a, const StageMergeInput* b) {
    const MenuCard& x = a->menu_card;
    const MenuCard& y = b->menu_card;
    // The tuple compares element by element, and std::string orders by bytes: a location "B" sorts
    // before "a" because 'B' is below 'a'. The stable sort keeps input order only for stages equal
    // in all three keys.
    return std::tie(x.location.row_name, x.track.row_name, a->stage_id) <
           std::tie(y.location.row_name, y.track.row_name, b->stage_id);
  });
  return ordered;
}

RegistryResult<void> add_stages(const std::vector<StageMergeInput>& stages, MenuTables& tables) {
  // One texture-row record is passed to every stage in turn, so later stages see what earlier ones
  // recorded.
  AddedTextureRows added_texture_rows;
  StagesByLocation stages_by_location;
  for (const StageMergeInput* stage : merge_order(stages)) {
    KDX_TRY(add_stage_rows(*stage, tables, added_texture_rows));
    stages_by_location[stage->menu_card.location.row_name].push_back(stage);
  }
  // Location rows are added only after all stage rows, once per location row name, with that
  // location's stages in merge order.
  for (const auto& [key, located] : stages_by_location) KDX_TRY(add_location_rows(key, located, tables));
  return {};
}

void merge_foreign_packs(std::vector<std::filesystem::path> foreign_utocs, const StockRowNames& stock_names,
                         MenuTables& tables, ForeignMergeReport& report) {
  // Sorting this by-value copy fixes the merge order without touching the caller's list.
  // merge_foreign_pack returns nothing, so its problems reach only the report.
  std::sort(foreign_utocs.begin(), foreign_utocs.end());
  for (const std::filesystem::path& utoc : foreign_utocs) merge_foreign_pack(utoc, stock_names, tables, report);
}

}  // namespace

StockRowNames stock_row_names(const MenuTables& tables) {
  StockRowNames names;
  for (std::size_t i = 0; i < kMenuTableCount; ++i)
    for (const DataTableRow& row : tables[i].datatable.rows)
      if (auto name = lowercase_name_at(tables[i].package, row.name)) names[i].insert(std::move(*name));
  return names;
}

namespace {

RegistryResult<RegistryOutput> merge_into_stock(const std::filesystem::path& stock_utoc,
                                                const std::vector<StageMergeInput>& stages,
                                                const std::vector<std::filesystem::path>& foreign_utocs,
                                                const std::filesystem::path& output_folder, std::string_view base_name) {
  MenuTables tables = KDX_TRY(load_stock_tables(stock_utoc));
  std::optional<StockRowNames> stock_names;
  // The names are taken before add_stages, so they hold stock rows only and not the rows that
  // stages add.
  if (!foreign_utocs.empty()) stock_names = stock_row_names(tables);
  KDX_TRY(add_stages(stages, tables));
  RegistryOutput output;
  if (stock_names) merge_foreign_packs(foreign_utocs, *stock_names, tables, output.foreign_report);

  std::vector<MergedPackage> packages;
  packages.reserve(kMenuTableCount);
  // Each table is moved into its serializer, so `tables` is spent after this loop. Any failure
  // returns before the container writer runs.
  for (MenuTable& table : tables) packages.push_back(KDX_TRY(serialize_menu_table(std::move(table))));
  const ContainerPaths paths = KDX_TRY(write_merged_container(output_folder, base_name, packages));
  output.utoc_path = paths.utoc_path;
  output.ucas_path = paths.ucas_path;
  output.pak_path = paths.pak_path;
  return output;
}

}  // namespace

RegistryResult<RegistryOutput> rebuild_registry(const std::filesystem::path& paks_folder,
                                                const std::vector<StageMergeInput>& stages,
                                                const std::vector<std::filesystem::path>& foreign_utocs,
                                                const std::filesystem::path& output_folder, std::string_view base_name) {
  // RegistryError::io is what the wrapper is given for an allocation failure raised inside the
  // lambda.
  return catching_allocation_failure(
      [&]() -> RegistryResult<RegistryOutput> {
        const std::filesystem::path stock_utoc = KDX_TRY(find_stock_container(paks_folder));
        return merge_into_stock(stock_utoc, stages, foreign_utocs, output_folder, base_name);
      },
      RegistryError::io);
}

RegistryResult<RegistryOutput> merge_registry(const std::filesystem::path& stock_utoc,
                                              const std::vector<StageMergeInput>& stages,
                                              const std::vector<std::filesystem::path>& foreign_utocs,
                                              const std::filesystem::path& output_folder, std::string_view base_name) {
  return catching_allocation_failure(
      [&] { return merge_into_stock(stock_utoc, stages, foreign_utocs, output_folder, base_name); }, RegistryError::io);
}

RegistryResult<MergedPackage> serialize_menu_table(MenuTable table) {
  // The encoded rows replace export_data before write(), so the package bytes carry the merged
  // rows.
  table.package.export_data = write_datatable_export(table.datatable);
  MergedPackage merged;
  merged.package_bytes = KDX_TRY(table.package.write());
  merged.package_path = std::string(table.spec->asset_path);
  merged.imported_package_ids = std::move(table.imported_package_ids);
  merged.package_id = table.spec->package_id;
  return merged;
}

}  // namespace kdx
