/*
 * Builds menu data for stage merge tests: a complete menu card for a rally and stage, the stock
 * menu tables in merge form, the tables read back from a written container, and a foreign pack
 * written from chosen tables. Row and name lookups go through the package's name table. Failures
 * of the library calls are thrown as std::runtime_error carrying the error's message, so a test
 * stops with the cause.
 */
#include "support/merge_fixtures.hpp"

#include <stdexcept>

#include "registry/iostore.hpp"
#include "support/stock_container.hpp"

namespace kdx::test {

MenuCard mergeable_menu_card(const std::string& rally_id, const std::string& stage_id) {
  // Rally ids R1 and S1 give /Game/kdx/R1/UI/ for the rally's textures and /Game/kdx/R1/S1/ for
  // the stage's own assets.
  const std::string ui = "/Game/kdx/" + rally_id + "/UI/";
  const std::string own = "/Game/kdx/" + rally_id + "/" + stage_id + "/";
  MenuCard card;
  card.format_version = 1;
  // Stage rows are named from stage_id and location rows from rally_id, so two stages of one rally
  // share the location and differ elsewhere.
  card.level = {"SS_" + stage_id, "AlsaceS2Munster", own + "Maps/Stage", "Stage"};
  card.location.row_name = "Loc_" + rally_id;
  card.location.name = "Rally " + rally_id;
  card.location.history_and_trivia = "History of " + rally_id + ".";
  card.location.logo = TextureEntry{"Logo_" + rally_id, "Alsace", ui + "T_Logo", "T_Logo"};
  card.location.background = TextureEntry{"Bg_" + rally_id, "Alsace", ui + "T_Bg", "T_Bg"};
  card.track = {"SS_" + stage_id, "AlsaceS2Munster", "Stage " + stage_id, "Map_" + stage_id, "Image_" + stage_id,
                "Lobby_" + stage_id};
  // Three textures named Map_, Image_ and Lobby_ plus the stage id, the same rows the track and
  // the variant refer to below.
  for (const char* what : {"Map", "Image", "Lobby"})
    card.tracks_textures.push_back(
        TextureEntry{std::string(what) + "_" + stage_id, "Default", own + "UI/T_" + what, std::string("T_") + what});
  VariantCard variant;
  variant.row_name = stage_id + "_Forward";
  variant.template_row = "AlsaceS2MunsterFullForward";
  variant.surface_template_row = "AlsaceS2MunsterFullForward";
  variant.name = "Forward";
  variant.stage_name = "Stage " + stage_id;
  // Every number here is exactly representable in binary, so it survives a float or double round
  // trip unchanged.
  variant.length_km = 12.25f;
  variant.average_road_width_m = 5.5f;
  variant.elevation_min_m = 120.5;
  variant.elevation_max_m = 480.25;
  variant.elevation_start_m = 130.0f;
  variant.start_lat = 48.5;
  variant.start_lon = -3.25;
  variant.sectors_km = {3.5f, 4.25f, 4.5f};
  variant.variant_image_row = "Image_" + stage_id;
  variant.lobby_variant_image_row = "Lobby_" + stage_id;
  variant.map_small_row = "Map_" + stage_id;
  card.variants = {variant};
  return card;
}

StageMergeInput merge_input(const std::string& rally_id, const std::string& stage_id, BuildNumber build) {
  return StageMergeInput{stage_id, mergeable_menu_card(rally_id, stage_id), build};
}

MenuTables stock_menu_tables() {
  StockTables stock = stock_tables();
  MenuTables tables;
  // Index i must name the same table in the stock tables and in MENU_TABLES, since spec is taken
  // from the latter.
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    tables[i].package = std::move(stock[i].package);
    tables[i].datatable = std::move(stock[i].datatable);
    tables[i].imported_package_ids = std::move(stock[i].imported_package_ids);
    tables[i].spec = &MENU_TABLES[i];
  }
  return tables;
}

// All tables are built and one is kept; index is not checked against kMenuTableCount.
MenuTable stock_menu_table(std::size_t index) { return std::move(stock_menu_tables()[index]); }

MenuTables read_container_tables(const std::filesystem::path& utoc) {
  auto container = IoStoreContainer::open(utoc);
  if (!container) throw std::runtime_error(container.error().message());
  auto imports = container->read_container_header();
  if (!imports) throw std::runtime_error(imports.error().message());
  MenuTables tables;
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    // Each table is loaded from the container using the imports from its header; the first failure
    // throws.
    auto table = load_stock_table(*container, *imports, i);
    if (!table) throw std::runtime_error(table.error().message());
    tables[i] = std::move(*table);
  }
  return tables;
}

std::filesystem::path write_foreign_pack(const std::filesystem::path& folder, const std::string& base_name,
                                         std::vector<MenuTable> tables) {
  std::vector<MergedPackage> packages;
  for (MenuTable& table : tables) {
    auto package = serialize_menu_table(std::move(table));
    if (!package) throw std::runtime_error(package.error().message());
    packages.push_back(std::move(*package));
  }
  auto paths = write_merged_container(folder, base_name, packages);
  if (!paths) throw std::runtime_error(paths.error().message());
  // The .pak is removed, leaving only the .utoc whose path is returned.
  std::filesystem::remove(paths->pak_path);
  return paths->utoc_path;
}

const DataTableRow* find_row(const MenuTable& table, std::string_view name) {
  for (const DataTableRow& row : table.datatable.rows)
    if (row.name.number == 0 && row.name.index < table.package.names.size() && table.package.names[row.name.index] == name)
      return &row;
  return nullptr;
}

std::string name_text(const MenuTable& table, FName name) {
  // An index outside the name table yields a marker text rather than a read past the end.
  return name.index < table.package.names.size() ? table.package.names[name.index] : "<out of range>";
}

RowRef ref_text(const MenuTable& table, const PropertyValue* value) {
  const auto* pair = value ? value->as<PropertyValue::Struct>() : nullptr;
  // A missing value, or one that is not a struct, gives an empty RowRef.
  if (!pair) return {};
  auto name_of = [&](std::uint64_t index) -> std::string {
    // Fields 0 and 1 are read as names; a missing or non-name field gives an empty string.
    const PropertyValue* field = find_struct_field(pair->fields, index);
    const auto* name = field ? field->as<PropertyValue::Name>() : nullptr;
    return name ? name_text(table, name->name) : std::string();
  };
  return {name_of(0), name_of(1)};
}

}  // namespace kdx::test
