#include "core/manager/install_manager.hpp"

#include <fmt/format.h>

#include "base/try.hpp"
#include "core/identifier.hpp"

namespace kdx {

namespace {

CoreResult<std::filesystem::path> card_file_path(const InstallManager& manager, std::string_view stage_id,
                                                 std::string_view suffix) {
  KDX_TRY(check_identifier("stage_id", stage_id));
  return manager.cards_dir() / fmt::format("{}{}", stage_id, suffix);
}

}  // namespace

InstallManager InstallManager::for_game_root(const std::filesystem::path& game_root, std::filesystem::path data_dir,
                                             bool check_game_running) {
  auto paks = game_root / "acr" / "Content" / "Paks";
  auto mods = paks / "~mods";
  return {std::move(paks), std::move(mods), std::move(data_dir), check_game_running};
}

std::filesystem::path InstallManager::journal_path() const { return data_dir / "journal.json"; }

std::filesystem::path InstallManager::cards_dir() const { return data_dir / "kdx_cards"; }

CoreResult<std::filesystem::path> InstallManager::card_record_path(std::string_view stage_id) const {
  return card_file_path(*this, stage_id, ".json");
}

CoreResult<std::filesystem::path> InstallManager::contact_sheet_path(std::string_view stage_id) const {
  return card_file_path(*this, stage_id, "_contact_sheet.jpg");
}

CoreResult<RecoveryReport> InstallManager::recover_pending_journal(FileOps& ops) const {
  return recover_journal(journal_path(), mods_dir, ops);
}

}  // namespace kdx
