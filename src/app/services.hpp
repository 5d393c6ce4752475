#pragma once
// Everything the application core asks of the world outside its own state: the installation
// manager's services, the application data folder, game discovery, the desktop's dialogs and
// opener, where the catalogs come from, and the texture uploader of whatever draws the window.
// The defaults are the real ones; tests replace any of them and run the core without a window,
// dialogs or network.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/texture.hpp"
#include "core/manager/game_discovery.hpp"
#include "core/manager/install_services.hpp"
#include "core/trust/catalog.hpp"
#include "platform/data_dir.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/opener.hpp"

namespace kdx {

// A file-open dialog offering the files that `filter` lets through.
using FileOpenDialog = std::function<DialogOutcome(std::string_view title, const FileTypeFilter& filter)>;
// A folder dialog.
using FolderDialog = std::function<DialogOutcome(std::string_view title)>;

struct AppServices {
  // The installation manager's services. Its `game_running` is also the running check the
  // refresh and the stage-list actions use, so both always agree.
  InstallServices install;
  // The application data folder: settings, journal, records, catalogs.
  std::filesystem::path data_dir;
  // Finds the game through Steam; none when it is not installed.
  std::function<std::optional<GameInstall>()> locate_game;
  FileOpenDialog choose_file;
  FolderDialog choose_folder;
  Opener* opener = nullptr;  // the desktop's own in default_app_services()
  // Where the trust and versions catalogs are downloaded from (with the HTTPS options of those
  // requests) and the keys they are verified with.
  TrustSource trust_source;
  // Uploads decoded images; none until a window or the headless renderer provides one, and stage
  // art is then drawn without its image.
  TextureUploader* textures = nullptr;
};

// The real services of this process (no texture uploader: the window sets its own).
AppServices default_app_services();

}  // namespace kdx
