#pragma once
// What the application says about installed-stage records that cannot be read: their stages are
// left out of the list, and no install, removal or registry rebuild starts while one of them is
// there (or the records folder cannot be listed), since each of them rebuilds the registry from all
// the records.

#include <optional>
#include <span>
#include <string>

#include "core/manager/install_manager.hpp"

namespace kdx {

// One sentence per damaged record, naming its file and the error, joined by " | ".
std::string damaged_records_notice(std::span<const DamagedRecord> damaged);

// The sentence for a records folder that cannot be listed; `error` names the folder.
std::string unreadable_records_notice(const CoreError& error);

// The notice that refuses an install or a removal while a record is damaged or the records folder
// cannot be listed; none when every record reads.
std::optional<std::string> damaged_records_refusal(const InstallManager& manager);

}  // namespace kdx
