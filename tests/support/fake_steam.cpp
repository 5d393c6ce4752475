/*
 * Builds a fake Steam installation for game discovery tests. The constructor points environment
 * variables at a Steam root inside a folder for the object's lifetime. The writers lay down the
 * library folder list and the game's app manifest in Steam's quoted text format, escaping paths
 * for its strings.
 */
#include "support/fake_steam.hpp"

#include "base/path_text.hpp"
#include "support/files.hpp"

namespace kdx::test {

#ifdef _WIN32
// Both program folder variables name `folder`, so whichever one discovery reads leads to
// folder\Steam.
FakeSteamRoot::FakeSteamRoot(const std::filesystem::path& folder)
    : root_(folder / "Steam"), first_("ProgramFiles(x86)", folder.string()), second_("ProgramFiles", folder.string()) {}
#else
// With HOME set to `folder`, ~/.steam/steam resolves inside it.
FakeSteamRoot::FakeSteamRoot(const std::filesystem::path& folder)
    : root_(folder / ".steam" / "steam"), first_("HOME", folder.string()), second_("XDG_DATA_HOME", std::nullopt) {}
#endif

std::string vdf_quoted_path(const std::filesystem::path& path) {
  std::string text;
  for (char c : path_to_utf8(path)) {
    // A backslash or quote gets a backslash before it: C:\Steam becomes C:\\Steam.
    if (c == '\\' || c == '"') text.push_back('\\');
    text.push_back(c);
  }
  return text;
}

std::string game_app_manifest(const std::string& installdir, const std::string& buildid) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"3917090\"\n\t\"name\"\t\t\"Assetto Corsa Rally\"\n\t\"installdir\"\t\t\"" +
         installdir + "\"\n\t\"buildid\"\t\t\"" + buildid + "\"\n}\n";
}

void add_game_to_library(const std::filesystem::path& library, const std::string& installdir, const std::string& buildid,
                         bool create_game_folder) {
  write_text_file(library / "steamapps" / "appmanifest_3917090.acf", game_app_manifest(installdir, buildid));
  // create_directories succeeds when the folder already exists.
  if (create_game_folder) std::filesystem::create_directories(library / "steamapps" / "common" / installdir);
}

void write_library_folders(const std::filesystem::path& steam_root, const std::vector<std::filesystem::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  // Libraries get keys "0", "1", … in the order given.
  for (std::size_t i = 0; i < libraries.size(); ++i)
    text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + vdf_quoted_path(libraries[i]) + "\"\n\t}\n";
  text += "}\n";
  write_text_file(steam_root / "steamapps" / "libraryfolders.vdf", text);
}

}  // namespace kdx::test
