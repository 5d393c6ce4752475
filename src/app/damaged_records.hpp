#pragma once
// What the application says about installed-stage records that cannot be read: their stages are
// left out of the list, and no install starts while one of them is there, since every install
// rebuilds the registry from all the records.

#include <optional>
#include <span>
#include <string>

#include "core/manager/install_manager.hpp"

namespace kdx {

// One sentence per damaged record, naming its file and the error, joined by " | ".
std::string damaged_records_notice(std::span<const DamagedRecord> damaged);

// The notice that refuses an install while a record is damaged; none when every record reads (or
// the records folder cannot be listed, which the install reports itself).
std::optional<std::string> damaged_records_refusal(const InstallManager& manager);

}  // namespace kdx
