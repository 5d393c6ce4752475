#pragma once

// How the window writes the paths it shows and names the places the game search looks: as on
// Windows ("~mods\x", "G:\", the Windows Registry) or as on Linux ("~mods/x", mount points, the
// Steam folders under the home folder).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kdx {

enum class PathStyle : std::uint8_t { Windows, Posix };

// The style of the system the program runs on.
PathStyle system_path_style();

// "\" on Windows, "/" on Linux.
char path_separator(PathStyle style);

// `name` inside the game's ~mods folder: "~mods\name" or "~mods/name".
std::string mods_entry_text(PathStyle style, std::string_view name);

// The folder legacy files are backed up to, with a closing separator: "~mods\_legacy_backup\".
std::string legacy_backup_folder_text(PathStyle style);

// The folder a game folder must hold: "acr\Content\Paks".
std::string paks_folder_text(PathStyle style);

// Where the game search looks, as the game-not-found screen names it.
std::string_view game_search_text(PathStyle style);

// The line the first-start screen shows while the game is searched for.
std::string_view game_scan_text(PathStyle style);

// The name the free-space figures give the volume whose root (the folder it is mounted on) is
// `volume_root`: on Windows the root itself ("G:\"); on Linux the mount point's folder name, as file
// managers name a mounted disk ("SteamLibrary" for /run/media/deck/SteamLibrary), and "system disk"
// for the volume mounted on "/".
std::string volume_display_name(PathStyle style, const std::filesystem::path& volume_root);

}  // namespace kdx
