/*
 * Builds the texts that refuse an install, removal or rebuild over unreadable installed-stage
 * records. damaged_records_refusal lists the records through the install manager and gives the
 * folder sentence when the listing fails, nothing when no record is damaged, and otherwise one
 * sentence per damaged record.
 */
#include "app/damaged_records.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"

namespace kdx {

std::string damaged_records_notice(std::span<const DamagedRecord> damaged) {
  std::string notice;
  for (const auto& record : damaged) {
    // The separator goes only between sentences, so one record gives its sentence alone and two
    // give "A | B".
    if (!notice.empty()) notice += " | ";
    notice += fmt::format(
        "Installed-stage record {} is damaged ({}): its stage is not listed, and no install, removal or REBUILD "
        "REGISTRY can start until that file is restored or removed.",
        path_display_text(record.path), record.error.message());
  }
  return notice;
}

std::string unreadable_records_notice(const CoreError& error) {
  return fmt::format(
      "The installed-stage records cannot be read ({}): the installed stages are not listed, and no install, "
      "removal or REBUILD REGISTRY can start until that folder can be read again. Nothing was deleted.",
      error.message());
}

std::optional<std::string> damaged_records_refusal(const InstallManager& manager) {
  auto list = manager.list_installed_records();
  if (!list) return unreadable_records_notice(list.error());
  if (list->damaged.empty()) return std::nullopt;
  return damaged_records_notice(list->damaged);
}

}  // namespace kdx
