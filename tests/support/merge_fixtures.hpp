#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/registry_merge.hpp"

namespace kdx::test {

// A menu card whose template rows are rows of the synthetic stock tables (stock_container.hpp), so
// that it merges as it is: level and track "SS_<stage_id>" copied from AlsaceS2Munster, the
// location "Loc_<rally_id>" with a logo and a background and no surface of its own, three texture
// rows "<what>_<stage_id>", one variant "<stage_id>_Forward" with three sectors whose surface
// template is the stock tarmac variant, no surface given anywhere and no loading screen of its own.
MenuCard mergeable_menu_card(const std::string& rally_id, const std::string& stage_id);

// One installed stage with that card.
StageMergeInput merge_input(const std::string& rally_id, const std::string& stage_id, BuildNumber build = {});

// The synthetic stock tables as the merge holds them.
MenuTable stock_menu_table(std::size_t index);
MenuTables stock_menu_tables();

// The nine tables of a written container, decoded.
MenuTables read_container_tables(const std::filesystem::path& utoc);

// Writes "<base_name>.utoc" and ".ucas" into `folder`, holding the given tables as they are;
// returns the `.utoc` path.
std::filesystem::path write_foreign_pack(const std::filesystem::path& folder, const std::string& base_name,
                                         std::vector<MenuTable> tables);

// The row whose name is exactly `name`, or null.
const DataTableRow* find_row(const MenuTable& table, std::string_view name);
// The text of a name of the table's NameMap ("<out of range>" when it has none).
std::string name_text(const MenuTable& table, FName name);
// The (sub-table, row) texts of a name pair; empty texts when the value is none.
using RowRef = std::pair<std::string, std::string>;
RowRef ref_text(const MenuTable& table, const PropertyValue* value);

}  // namespace kdx::test
