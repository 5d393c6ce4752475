#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kdx {

// The key under which two candidate Steam roots count as the same: the path's text (converted
// lossily when it is not UTF-8), every '/' turned into '\', trailing '\' removed, ASCII lower-cased.
std::string steam_root_key(const std::filesystem::path& path);

// Appends `path` to `candidates` unless a listed path has the same key.
void push_unique_path(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& path);

// The folders where the Steam client of this user keeps its records, in search order and without
// duplicates. On Linux: ~/.steam/steam, ~/.steam/root, $XDG_DATA_HOME/Steam (by default
// ~/.local/share/Steam), then the Flatpak and Snap installations. Unset or relative variables add nothing.
std::vector<std::filesystem::path> read_steam_registry_paths();

}  // namespace kdx
