#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kdx {

// The Steam app id of Assetto Corsa Rally.
inline constexpr std::string_view kGameAppId = "3917090";

// The game as found through Steam; every path is built from the Steam records as read.
struct GameInstall {
  std::filesystem::path library_dir;  // the Steam library folder that holds the game
  std::filesystem::path game_root;    // library_dir/steamapps/common/<installdir>
  std::filesystem::path mods_dir;     // game_root/acr/Content/Paks/~mods
  std::filesystem::path exe_path;     // game_root/acr/Binaries/Win64/acr.exe
  std::string build_id;               // the manifest's buildid as written
  bool operator==(const GameInstall&) const = default;
};

// The values of an app manifest (appmanifest_<id>.acf) that discovery uses.
struct AppManifest {
  std::string appid;
  std::string name;
  std::string installdir;
  std::string buildid;
  bool operator==(const AppManifest&) const = default;
};

// Finds the game through the Steam client's records of this user; none when it is not installed.
std::optional<GameInstall> locate_game_install();

// Searches the libraries of the candidate Steam roots in order (each root, then the libraries its
// libraryfolders.vdf names) and returns the first whose app manifest names the game and whose game
// folder exists. A manifest whose installdir is not a plain folder name is passed over.
std::optional<GameInstall> find_game_in_libraries(const std::vector<std::filesystem::path>& steam_roots);

// The library paths of a libraryfolders.vdf text: the values of its "path" keys (any case), as
// written, without repeats.
std::vector<std::filesystem::path> library_paths_from_vdf(std::string_view text);

// The app manifest values of an .acf text (the first of each key, keys in any case); none when
// appid, installdir or buildid is missing.
std::optional<AppManifest> parse_app_manifest(std::string_view text);

}  // namespace kdx
