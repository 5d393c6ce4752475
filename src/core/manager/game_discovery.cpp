/*
 * Finds the game through Steam's records. It collects library folders: each root, then the path
 * values of that root's libraryfolders.vdf, with duplicates removed while ignoring trailing
 * separators. It then searches those libraries in order for the game's app manifest. The first
 * manifest that parses, names kGameAppId, has a plain installdir and points to a folder with
 * readable metadata becomes a GameInstall, with every path built from it. Steam files over the
 * size limit or not valid UTF-8 count as absent. locate_game_install supplies the roots from
 * read_steam_registry_paths.
 */
#include "core/manager/game_discovery.hpp"

#include <algorithm>

#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/manager/metadata.hpp"
#include "core/manager/vdf.hpp"
#include "platform/steam_roots.hpp"

namespace kdx {

namespace {

// Steam writes these files itself and keeps them small; anything larger is not one of them.
constexpr std::uint64_t kSteamFileLimit = 4 * 1024 * 1024;

// No text is returned when read_file_limited yields none or when the bytes are not valid UTF-8.
std::optional<std::string> read_steam_text(const std::filesystem::path& path) {
  auto text = read_file_limited(path, kSteamFileLimit);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// Paths compare component by component; a trailing separator makes no difference.
std::filesystem::path without_trailing_separator(std::filesystem::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  // For example, a path ending in a separator loses that empty last component, so it compares
  // equal to the same path written without it.
  return path;
}

// The first spelling seen is the one kept. The check is linear, which suits the handful of
// libraries involved.
void push_unique_library(std::vector<std::filesystem::path>& libraries, const std::filesystem::path& path) {
  auto key = without_trailing_separator(path);
  bool listed = std::any_of(libraries.begin(), libraries.end(),
                            [&](const std::filesystem::path& p) { return without_trailing_separator(p) == key; });
  if (!listed) libraries.push_back(path);
}

// The manifest's installdir must stay one folder inside steamapps/common: an absolute path, a
// separator or a dot name would let a crafted Steam file point the program at any folder.
bool is_plain_folder_name(std::string_view name) {
  // "Game Folder" passes, while "..", an empty name, or anything containing "/", "\", ":" or NUL
  // fails.
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length of four puts the NUL character into the set of rejected characters.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::optional<GameInstall> game_in_library(const std::filesystem::path& library) {
  auto text = read_steam_text(library / "steamapps" / ("appmanifest_" + std::string(kGameAppId) + ".acf"));
  if (!text) return std::nullopt;
  auto manifest = parse_app_manifest(*text);
  // The appid must match exactly, not just parse, so a manifest file that names a different app is
  // passed over.
  if (!manifest || manifest->appid != kGameAppId || !is_plain_folder_name(manifest->installdir)) return std::nullopt;
  GameInstall game;
  game.library_dir = library;
  game.game_root = library / "steamapps" / "common" / path_from_utf8(manifest->installdir);
  // A manifest whose folder cannot be read sends the search on to the next library.
  if (!metadata_readable(game.game_root)) return std::nullopt;
  game.mods_dir = game.game_root / "acr" / "Content" / "Paks" / "~mods";
  game.exe_path = game.game_root / "acr" / "Binaries" / "Win64" / "acr.exe";
  game.build_id = std::move(manifest->buildid);
  return game;
}

}  // namespace

std::optional<GameInstall> locate_game_install() { return find_game_in_libraries(read_steam_registry_paths()); }

std::optional<GameInstall> find_game_in_libraries(const std::vector<std::filesystem::path>& steam_roots) {
  std::vector<std::filesystem::path> libraries;
  for (const auto& root : steam_roots) {
    // Each root counts as a library and is searched before the libraries its own file lists.
    push_unique_library(libraries, root);
    auto text = read_steam_text(root / "steamapps" / "libraryfolders.vdf");
    if (!text) continue;
    for (const auto& path : library_paths_from_vdf(*text)) push_unique_library(libraries, path);
  }
  // Libraries are tried in collection order, and the first match wins.
  for (const auto& library : libraries)
    if (auto game = game_in_library(library)) return game;
  return std::nullopt;
}

std::vector<std::filesystem::path> library_paths_from_vdf(std::string_view text) {
  std::vector<std::filesystem::path> paths;
  for (auto& [key, value] : read_vdf_pairs(text))
    if (eq_ignore_ascii_case(key, "path")) push_unique_library(paths, path_from_utf8(value));
  return paths;
}

std::optional<AppManifest> parse_app_manifest(std::string_view text) {
  std::optional<std::string> appid, name, installdir, buildid;
  for (auto& [key, value] : read_vdf_pairs(text)) {
    std::string lower = ascii_lowercase(key);
    // Keys are lowercased first, so "AppID" fills the appid slot. Other keys get no slot and are
    // skipped.
    auto* slot = lower == "appid" ? &appid : lower == "name" ? &name : lower == "installdir" ? &installdir
               : lower == "buildid" ? &buildid : nullptr;
    // Only the first occurrence of each key is kept; later ones are ignored.
    if (slot && !*slot) *slot = std::move(value);
  }
  // The name is optional and defaults to empty; the other three values are required.
  if (!appid || !installdir || !buildid) return std::nullopt;
  return AppManifest{std::move(*appid), name.value_or(""), std::move(*installdir), std::move(*buildid)};
}

}  // namespace kdx
