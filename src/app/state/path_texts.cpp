/*
 * Builds the display texts for paths and for the places the game search looks, in one of two
 * styles. Each function takes the style as an argument, so a style other than the running system's
 * can be passed in.
 */
#include "app/state/path_texts.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"

namespace kdx {

PathStyle system_path_style() {
  // Only a build whose preferred separator is a backslash counts as Windows; every other build
  // uses the Posix texts.
  return std::filesystem::path::preferred_separator == '\\' ? PathStyle::Windows : PathStyle::Posix;
}

char path_separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string mods_entry_text(PathStyle style, std::string_view name) {
  return fmt::format("~mods{}{}", path_separator(style), name);
}

std::string legacy_backup_folder_text(PathStyle style) {
  // Index {0} reuses the one separator, so Posix gives "~mods/_legacy_backup/".
  return fmt::format("~mods{0}_legacy_backup{0}", path_separator(style));
}

std::string paks_folder_text(PathStyle style) { return fmt::format("acr{0}Content{0}Paks", path_separator(style)); }

std::string_view game_search_text(PathStyle style) {
  if (style == PathStyle::Windows) return "Windows Registry & Steam libraryfolders.vdf";
  return "Steam folders under the home folder & Steam libraryfolders.vdf";
}

std::string_view game_scan_text(PathStyle style) {
  if (style == PathStyle::Windows) return "Scanning Windows Registry and Steam libraries for AppID 3917090.";
  return "Scanning the Steam folders under the home folder and Steam libraries for AppID 3917090.";
}

std::string volume_display_name(PathStyle style, const std::filesystem::path& volume_root) {
  if (style == PathStyle::Windows) return path_display_text(volume_root);
  // A root with a trailing separator has no filename, so its parent is used.
  // "/run/media/deck/SteamLibrary/" gives "SteamLibrary". For "/", the parent is "/" again, which
  // has no filename, so the result is "system disk".
  const std::filesystem::path folder = volume_root.has_filename() ? volume_root : volume_root.parent_path();
  return folder.has_filename() ? path_display_text(folder.filename()) : "system disk";
}

}  // namespace kdx
