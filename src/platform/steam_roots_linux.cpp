/*
 * Builds the Linux list of candidate Steam roots from HOME and XDG_DATA_HOME. Each variable is
 * used only when it names an absolute path, and push_unique_path drops any repeat.
 */
#include <cstdlib>
#include <optional>

#include "platform/steam_roots.hpp"

namespace kdx {

namespace {

// An environment variable that names an absolute folder; anything else is not trusted as a location.
std::optional<std::filesystem::path> absolute_folder_variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset or empty variable gives nothing, so no candidate is built from a blank prefix.
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::filesystem::path> read_steam_registry_paths() {
  std::vector<std::filesystem::path> roots;
  auto home = absolute_folder_variable("HOME");
  if (home) {
    push_unique_path(roots, *home / ".steam" / "steam");
    push_unique_path(roots, *home / ".steam" / "root");
  }
  auto data_home = absolute_folder_variable("XDG_DATA_HOME");
  // XDG_DATA_HOME wins when set; otherwise HOME gives ~/.local/share, and with neither the Steam
  // entry is skipped. With HOME=/home/u and XDG_DATA_HOME unset, five paths result.
  if (!data_home && home) data_home = *home / ".local" / "share";
  if (data_home) push_unique_path(roots, *data_home / "Steam");
  if (home) {
    push_unique_path(roots, *home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
    push_unique_path(roots, *home / "snap" / "steam" / "common" / ".local" / "share" / "Steam");
  }
  return roots;
}

}  // namespace kdx
