#pragma once
// The rows of the stage list and the foreign-pack list, built from what the disk holds.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/state/records.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/installed_record.hpp"
#include "core/manager/mods_scan.hpp"

namespace kdx {

// The row of an installed stage. Its size counts only the record's container file names inside
// ~mods (a name that points anywhere else adds nothing and is never looked at), and its contact
// sheet is read with the pack's contact-sheet limit.
StageRow stage_row_from_record(const InstalledStageRecord& record, const InstallManager& manager);

// The first row of `rows` that stands for the installed stage `stage_id`; the legacy row never does.
const StageRow* find_installed_row(std::span<const StageRow> rows, std::string_view stage_id);

// The one row standing for the legacy single-stage files, with their sizes summed.
StageRow legacy_stage_row(std::span<const std::filesystem::path> legacy_files);

// The list item of a foreign pack; it is included when it is not parked and its stem is among
// `included_stems` (ASCII letter case ignored).
ForeignItem foreign_item_from_pack(const ForeignPack& pack, std::span<const std::string> included_stems);

}  // namespace kdx
