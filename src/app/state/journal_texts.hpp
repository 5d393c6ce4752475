#pragma once

#include <string_view>

#include "core/manager/journal_record.hpp"

namespace kdx {

// How the journal recovery screen names an interrupted transaction's operation and last step:
// "Install", "Update", "Remove"; "Preparing", "StagingFiles", "SwappingFiles",
// "RebuildingRegistry", "SwappingRegistry", "Committed", "RollingBack". The journal file keeps
// its own written names.
std::string_view journal_operation_text(JournalOperation operation);
std::string_view journal_state_text(JournalState state);

}  // namespace kdx
