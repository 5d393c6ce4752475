#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kdx::test {

// The text of an app manifest for the game with these values.
std::string game_app_manifest(const std::string& installdir, const std::string& buildid = "20011234");

// Writes `library`/steamapps/appmanifest_3917090.acf; creates the game folder unless told not to.
void add_game_to_library(const std::filesystem::path& library, const std::string& installdir,
                         const std::string& buildid = "20011234", bool create_game_folder = true);

// Writes `steam_root`/steamapps/libraryfolders.vdf in the current format listing `libraries`.
void write_library_folders(const std::filesystem::path& steam_root, const std::vector<std::filesystem::path>& libraries);

}  // namespace kdx::test
