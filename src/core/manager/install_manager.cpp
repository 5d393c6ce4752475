#include "core/manager/install_manager.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/sibling.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/identifier.hpp"
#include "core/manager/journal_changes.hpp"

namespace kdx {

namespace {

CoreResult<std::filesystem::path> card_file_path(const InstallManager& manager, std::string_view stage_id,
                                                 std::string_view suffix) {
  KDX_TRY(check_file_name_identifier("stage_id", stage_id));
  return manager.cards_dir() / fmt::format("{}{}", stage_id, suffix);
}

// Only names whose extension is exactly "json" are records; the contact sheets and anything
// else in the folder are passed over.
// (A name such as ".json" has no extension.)
bool is_record_name(const std::filesystem::path& path) { return path.extension() == ".json"; }

CoreResult<InstalledStageRecord> read_record_file(const std::filesystem::path& path) {
  auto bytes = KDX_TRY(read_whole_file(real_file_ops(), path, kRecordMaxBytes).map_error(CoreError::io));
  return parse_installed_stage_record(bytes);
}

// A link at `path` that leads nowhere: "'<path>': the link's target is missing".
CoreError dangling_link_error(const std::filesystem::path& path) {
  return CoreError::io_text(fmt::format("'{}': the link's target is missing", cut_for_message(path_display_text(path))));
}

// Whether anything may stand at `path`: one that cannot be looked at counts as present.
bool may_exist(FileOps& ops, const std::filesystem::path& path) { return ops.exists(path).value_or(true); }

// Calls `each` with every temporary of the journal's atomic writes in the data folder, until it
// returns false. Listed one entry at a time, however many there are.
template <typename Each>
void for_each_journal_temporary(const InstallManager& manager, Each&& each) {
  const auto journal = manager.journal_path();
  std::error_code ec;
  std::filesystem::directory_iterator listing(manager.data_dir, ec);
  for (; !ec && listing != std::filesystem::directory_iterator(); listing.increment(ec))
    if (is_temp_sibling_of(listing->path(), journal) && !each(listing->path())) return;
}

bool has_leftovers(const InstallManager& manager, FileOps& ops) {
  if (may_exist(ops, manager.staging_dir())) return true;
  bool found = false;
  for_each_journal_temporary(manager, [&](const std::filesystem::path&) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace

CoreError damaged_record_error(const DamagedRecord& damaged) {
  CoreError error = damaged.error;
  error.text = fmt::format("installed-stage record '{}': {}", path_to_utf8(damaged.path), error.text);
  return error;
}

InstallManager InstallManager::for_game_root(const std::filesystem::path& game_root, std::filesystem::path data_dir,
                                             bool check_game_running) {
  auto paks = game_root / "acr" / "Content" / "Paks";
  auto mods = paks / "~mods";
  return {std::move(paks), std::move(mods), std::move(data_dir), check_game_running};
}

std::filesystem::path InstallManager::journal_path() const { return data_dir / "journal.json"; }

std::filesystem::path InstallManager::lock_path() const { return data_dir / "kestrelon.lock"; }

CoreResult<FileLock> InstallManager::lock_data_folder() const {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return tl::unexpected(CoreError::io_at(data_dir, ec));
  auto lock = FileLock::try_lock(lock_path());
  if (lock) return std::move(*lock);
  if (lock.error() == std::errc::resource_unavailable_try_again)
    return tl::unexpected(CoreError::journal(
        fmt::format("another Kestrelon instance is changing the game's files (the lock '{}' is held); wait until "
                    "it has finished, then try again",
                    path_to_utf8(lock_path()))));
  return tl::unexpected(CoreError::io_at(lock_path(), lock.error()));
}

std::filesystem::path InstallManager::cards_dir() const { return data_dir / "kdx_cards"; }

std::filesystem::path InstallManager::staging_dir() const { return data_dir / "staging"; }

CoreResult<std::filesystem::path> InstallManager::card_record_path(std::string_view stage_id) const {
  return card_file_path(*this, stage_id, ".json");
}

CoreResult<std::filesystem::path> InstallManager::contact_sheet_path(std::string_view stage_id) const {
  return card_file_path(*this, stage_id, "_contact_sheet.jpg");
}

CoreResult<InstalledRecordList> InstallManager::list_installed_records() const {
  InstalledRecordList list;
  std::error_code ec;
  auto folder = cards_dir();
  // Only a folder that is not there holds no records: one that cannot be looked at may hold them
  // all, and an empty list would let a rebuild take every stage out of the game's menus.
  auto metadata = std::filesystem::status(folder, ec);
  if (metadata.type() == std::filesystem::file_type::not_found) {
    // A link whose target is gone (a folder on a drive that is not plugged in) is no absent folder.
    if (is_link(folder).value_or(false)) return tl::unexpected(dangling_link_error(folder));
    return list;
  }
  if (ec) return tl::unexpected(CoreError::io_at(folder, ec));
  std::filesystem::directory_iterator listing(folder, ec);
  for (; !ec && listing != std::filesystem::directory_iterator(); listing.increment(ec)) {
    const auto& path = listing->path();
    if (!is_record_name(path)) continue;
    auto record = read_record_file(path);
    if (record)
      list.records.push_back(std::move(*record));
    else
      list.damaged.push_back({path, std::move(record.error())});
  }
  if (ec) return tl::unexpected(CoreError::io_at(folder, ec));
  std::stable_sort(list.records.begin(), list.records.end(), [](const auto& a, const auto& b) {
    return a.manifest.stage_id < b.manifest.stage_id;
  });
  return list;
}

CoreResult<std::vector<InstalledStageRecord>> InstallManager::load_installed_records() const {
  auto list = KDX_TRY(list_installed_records());
  if (!list.damaged.empty()) return tl::unexpected(damaged_record_error(list.damaged.front()));
  return std::move(list.records);
}

CoreResult<RecoveryReport> InstallManager::recover_pending_journal(FileOps& ops) const {
  // Nothing to recover needs no lock, and creates nothing.
  if (!KDX_TRY(ops.exists(journal_path()).map_error(io_error_at(journal_path())))) return RecoveryReport{};
  auto lock = KDX_TRY(lock_data_folder());
  return recover_journal(journal_path(), mods_dir, ops);
}

void InstallManager::discard_leftovers(FileOps& ops) const {
  if (!has_leftovers(*this, ops)) return;
  // Never waits: a lock held elsewhere is an instance at work, whose files these are.
  auto lock = lock_data_folder();
  // A pending journal's roll-back may still need them.
  if (!lock || may_exist(ops, journal_path())) return;
  discard_staging_folder(*this);
  for_each_journal_temporary(*this, [&](const std::filesystem::path& temp) {
    (void)ops.remove_own(temp);
    return true;
  });
}

}  // namespace kdx
