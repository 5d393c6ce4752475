/*
 * Helpers on ManagerApp that build an InstallManager for the chosen game folder and save settings
 * when saving is allowed.
 */
#include "app/state/manager_app.hpp"

namespace kdx {

std::optional<InstallManager> ManagerApp::install_manager() const {
  // Without a game folder there is nothing to manage.
  if (!state.game_root) return std::nullopt;
  return InstallManager::for_game_root(*state.game_root, services.data_dir, true);
}

void ManagerApp::persist_settings() {
  if (!settings_saving_allowed) return;
  (void)save_settings_file(*services.install.file_ops, settings_path(services.data_dir), settings);
}

}  // namespace kdx
