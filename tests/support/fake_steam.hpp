#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace kdx::test {

// Makes a Steam root inside `folder` the first one that game discovery finds on this system while
// the object lives: on Linux ~/.steam/steam with `folder` as HOME (XDG_DATA_HOME unset); on Windows,
// where the registry names no Steam under wine's fresh prefix, `folder`\Steam through the program
// folder variables.
class FakeSteamRoot {
 public:
  explicit FakeSteamRoot(const std::filesystem::path& folder);
  const std::filesystem::path& path() const { return root_; }

 private:
  std::filesystem::path root_;
  ScopedEnv first_;
  ScopedEnv second_;
};

// `path` as the text between the quotes of a Steam file: UTF-8, with each backslash and quote
// escaped by a backslash, as Steam writes them (C:\\Program Files (x86)\\Steam).
std::string vdf_quoted_path(const std::filesystem::path& path);

// The text of an app manifest for the game with these values.
std::string game_app_manifest(const std::string& installdir, const std::string& buildid = "20011234");

// Writes `library`/steamapps/appmanifest_3917090.acf; creates the game folder unless told not to.
void add_game_to_library(const std::filesystem::path& library, const std::string& installdir,
                         const std::string& buildid = "20011234", bool create_game_folder = true);

// Writes `steam_root`/steamapps/libraryfolders.vdf in the current format listing `libraries`.
void write_library_folders(const std::filesystem::path& steam_root, const std::vector<std::filesystem::path>& libraries);

}  // namespace kdx::test
