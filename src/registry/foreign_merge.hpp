#pragma once

#include <filesystem>
#include <string>

#include "registry/error.hpp"
#include "registry/property_value.hpp"
#include "registry/registry_merge.hpp"
#include "registry/zen_package.hpp"

namespace kdx {

// How warnings name a pack: the file name of its `.utoc` when it has a valid UTF-8 one, else
// "foreign.utoc".
std::string foreign_pack_display_name(const std::filesystem::path& utoc_path);

// Adds the rows of one foreign pack that neither the stock tables nor the rows added so far have,
// to the nine tables. Every problem becomes a warning of the report; nothing here fails the merge.
void merge_foreign_pack(const std::filesystem::path& utoc_path, const StockRowNames& stock_names, MenuTables& tables,
                        ForeignMergeReport& report);

// Moves the names of a foreign row's value from the pack's NameMap into the table's, in place.
// An index outside the pack's names fails; names interned before that stay in the table.
RegistryResult<void> remap_names(PropertyValue& value, const ZenPackage& foreign, MenuTable& table);

}  // namespace kdx
