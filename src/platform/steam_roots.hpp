#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"

namespace kdx {

// The key under which two candidate Steam roots count as the same: the path's text (converted
// lossily when it is not UTF-8), every '/' turned into '\', trailing '\' removed, ASCII lower-cased.
std::string steam_root_key(const std::filesystem::path& path);

// Appends `path` to `candidates` unless a listed path has the same key.
void push_unique_path(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& path);

enum class RegistryRoot { CurrentUser, LocalMachine };

// Reads one plain string value of the Windows registry (root key, subkey, value name): its UTF-16
// units as stored, which may or may not end in a zero unit; none when the value is missing, is not
// a plain string or holds less than one unit.
using RegistryStringReader =
    std::function<std::optional<std::vector<std::uint16_t>>(RegistryRoot root, std::string_view subkey, std::string_view name)>;

// Windows' candidate Steam roots, in search order and without duplicates: the current user's
// SteamPath, then the machine's InstallPath (the 32-bit view first), each read up to its first zero
// unit, trimmed of white space and with '/' turned into '' (an empty value adds nothing); then
// "Steam" in the folders that ProgramFiles(x86) and ProgramFiles name (when set and valid Unicode);
// then C:\Steam.
std::vector<std::filesystem::path> windows_steam_roots(const RegistryStringReader& registry,
                                                       const EnvironmentLookup& environment);

// The folders where the Steam client of this user keeps its records, in search order and without
// duplicates. On Linux: ~/.steam/steam, ~/.steam/root, $XDG_DATA_HOME/Steam (by default
// ~/.local/share/Steam), then the Flatpak and Snap installations. Unset or relative variables add nothing.
// On Windows: windows_steam_roots of the system's registry and environment.
std::vector<std::filesystem::path> read_steam_registry_paths();

}  // namespace kdx
