/*
 * Builds the real AppServices. Each dialog and the game lookup is a lambda that forwards to the
 * platform function, and the opener points at what system_opener() returns. The texture uploader
 * stays null.
 */
#include "app/services.hpp"

namespace kdx {

AppServices default_app_services() {
  AppServices services;
  services.install = default_install_services();
  services.data_dir = app_data_dir();
  services.locate_game = [] { return locate_game_install(); };
  services.choose_file = [](std::string_view title, const FileTypeFilter& filter) {
    return choose_file_to_open(title, filter);
  };
  services.choose_folder = [](std::string_view title) { return kdx::choose_folder(title); };
  services.opener = &system_opener();
  services.trust_source = official_trust_source();
  return services;
}

}  // namespace kdx
