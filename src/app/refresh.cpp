#include <fmt/format.h>

#include "app/catalog_rows.hpp"
#include "app/damaged_records.hpp"
#include "app/stage_rows.hpp"
#include "app/state/journal_texts.hpp"
#include "app/state/manager_app.hpp"
#include "app/state/path_texts.hpp"
#include "app/state/paths.hpp"
#include "app/state/selections.hpp"
#include "base/path_text.hpp"
#include "core/manager/disk_space.hpp"
#include "core/manager/recovery.hpp"

namespace kdx {

namespace {

constexpr std::string_view kInterruptedText =
    "A previous operation was interrupted before completion. Roll back to restore a clean ~mods folder.";

std::filesystem::path paks_dir_of(const std::filesystem::path& game_root) {
  return game_root / "acr" / "Content" / "Paks";
}

bool folder_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The stored game folder while it still holds the game's containers, else the one Steam reports.
std::optional<std::filesystem::path> choose_game_root(const AppSettings& settings,
                                                      const std::optional<GameInstall>& located) {
  if (settings.game_root && folder_exists(paks_dir_of(*settings.game_root))) return settings.game_root;
  if (located) return located->game_root;
  return std::nullopt;
}

// What the recovery screen shows for the journal on disk: its transaction, or why it cannot be
// read. None when there is no journal.
std::optional<Screen::JournalRecovery> pending_journal_screen(const InstallManager& manager, FileOps& ops) {
  auto path = manager.journal_path();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  auto record = read_journal_file(path, ops);
  if (!record) {
    // Every transaction is refused while this file exists: the user has to learn why.
    return Screen::JournalRecovery{
        "unknown", "Unknown", "Unreadable",
        fmt::format("The journal of an interrupted operation cannot be read ({}). No operation can start while {} "
                    "exists; restore or remove that file to go on.",
                    record.error().message(), path_display_text(path))};
  }
  return Screen::JournalRecovery{record->stage_id, std::string(journal_operation_text(record->operation)),
                                 std::string(journal_state_text(record->state)), std::string(kInterruptedText)};
}

// The rows of the records that read; a damaged record, or a records folder that cannot be listed,
// is named in the notice instead: an empty list alone would tell the player the stages are gone.
std::vector<StageRow> installed_stage_rows(const InstallManager& manager, AppState& state) {
  std::vector<StageRow> rows;
  auto list = manager.list_installed_records();
  if (!list) {
    state.add_status_notice(unreadable_records_notice(list.error()));
    return rows;
  }
  for (const auto& record : list->records) rows.push_back(stage_row_from_record(record, manager));
  if (!list->damaged.empty()) state.add_status_notice(damaged_records_notice(list->damaged));
  return rows;
}

}  // namespace

void ManagerApp::refresh() {
  // A refresh would replace the Working screen and call the running job's own journal interrupted.
  if (job_running()) return;
  // A failed self-check of the program's own data stays the only thing shown.
  if (std::holds_alternative<Screen::IntegrityCheckFailed>(state.screen)) return;
  // Images of stages that changed or went away must not be drawn again.
  drop_art_textures();
  state.game_running = services.install.game_running().has_value();
  auto located = services.locate_game();
  auto root = choose_game_root(settings, located);
  if (!root) {
    state.game_root.reset();
    state.mods_dir.reset();
    state.game_build.reset();
    state.screen = Screen::GameNotFound{std::string(game_search_text(state.path_style))};
    return;
  }
  auto manager = InstallManager::for_game_root(*root, services.data_dir, true);
  state.game_root = *root;
  state.mods_dir = manager.mods_dir;
  state.game_build.reset();
  if (located && paths_equal(located->game_root, *root)) state.game_build = located->build_id;
  state.free_space = services.install.free_space(manager.mods_dir).value_or(0);
  if (auto volume = disk_volume_root(manager.mods_dir))
    state.game_drive = volume_display_name(state.path_style, *volume);
  if (!settings.game_root || !paths_equal(*settings.game_root, *root)) {
    settings.game_root = *root;
    persist_settings();
  }

  if (auto journal = pending_journal_screen(manager, *services.install.file_ops)) {
    state.screen = std::move(*journal);
    return;
  }
  auto rows = installed_stage_rows(manager, state);
  apply_catalog_updates(rows, settings, services);

  state.competing_registry.reset();
  state.acr_daily_notice.reset();
  state.foreign_items.clear();
  if (auto scan = scan_mods_folder(manager.mods_dir)) {
    state.acr_daily_notice = acr_daily_notice(*scan);
    for (const auto& pack : scan->foreign_packs)
      state.foreign_items.push_back(foreign_item_from_pack(pack, settings.included_foreign_stems));
    auto competing = collect_competing_registry_files(scan->foreign_files, settings.included_foreign_stems);
    if (!competing.empty()) state.competing_registry = CompetingRegistry{std::move(competing), manager.mods_dir};
    if (!scan->legacy_files.empty()) rows.push_back(legacy_stage_row(scan->legacy_files));
  }
  state.stage_rows = std::move(rows);
  state.screen = Screen::Stages{};
}

}  // namespace kdx
