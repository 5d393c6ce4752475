#pragma once

// The user's settings ("settings.json" in the application data folder): read once at start,
// written whole after each change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/error.hpp"
#include "core/file_ops.hpp"
#include "platform/opener.hpp"

namespace kdx {

struct AppSettings {
  std::optional<std::filesystem::path> game_root;
  std::optional<std::string> last_verified_game_build;  // kept as read; nothing sets it
  std::vector<std::string> included_foreign_stems;     // order and duplicates kept
  std::optional<std::string> versions_url;              // a local versions catalog

  // Removes every included stem equal to `stem` ignoring ASCII letter case; the rest keep their
  // order. Nothing is saved.
  void remove_foreign_stem(std::string_view stem);

  bool operator==(const AppSettings&) const = default;
};

// The largest settings file that is read; a larger one is refused like a broken one.
inline constexpr std::uint64_t kSettingsMaxBytes = 1048576;

// The application data folder joined with "settings.json" and with "logs". Nothing is created.
std::filesystem::path settings_path();
std::filesystem::path settings_path(const std::filesystem::path& data_dir);
std::filesystem::path logs_dir();
std::filesystem::path logs_dir(const std::filesystem::path& data_dir);

// The stored text: one member a line, every member written (null when absent), no final line
// break. A game folder that is not valid UTF-8 fails with "path contains invalid UTF-8 characters".
JsonResult<std::string> settings_to_json(const AppSettings& settings);

// Reads the stored text: an object (members in any order, unknown ones skipped, missing ones
// default) or an array of two to four values in member order. Anything else fails whole.
JsonResult<AppSettings> parse_settings(std::string_view text);

// The settings a start begins with. `notice` says why a settings file that exists was not used;
// the defaults are then in use. Such a file is first moved aside to a name of its own beside it
// ("settings.unusable-20260131-120501Z.json", numbered when that name is taken), so that no save
// destroys it, and the notice says where it now is. When it cannot be moved, `saving_allowed` is
// false: it stays where it is and nothing may be saved over it.
struct LoadedSettings {
  AppSettings settings;
  std::optional<std::string> notice;
  bool saving_allowed = true;
};

LoadedSettings load_settings();
LoadedSettings load_settings_file(const std::filesystem::path& path, FileOps& ops = real_file_ops());

// Encodes the settings first, then replaces the file atomically (a temporary sibling, written,
// flushed and read back, renamed over it), creating the folders it needs. On any failure the file
// on disk is the one that was there before.
CoreResult<void> save_settings(const AppSettings& settings);
CoreResult<void> save_settings_file(FileOps& ops, const std::filesystem::path& path, const AppSettings& settings);

// Opens `path` in the file manager when it names an existing folder; anything else does nothing.
void open_path(const std::filesystem::path& path, Opener& opener = system_opener());

}  // namespace kdx
