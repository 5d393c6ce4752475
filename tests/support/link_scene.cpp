/*
 * Builds the link scene on disk, or takes the prepared one named by KDX_LINK_SCENE, and reads the
 * player's files back so tests can compare them with untouched_player_files.
 */
#include <cstdlib>

#include "base/path_text.hpp"
#include "support/files.hpp"
#include "support/links.hpp"

namespace kdx::test {

namespace {

// scripts/test-windows.sh makes the same links for the wine run.
constexpr const char* kLinks[] = {"tree_link", "tree/inner", "tree/sub/inner", "data_link/staging",
                                  "data_inner/staging/inner"};

}  // namespace

std::optional<LinkScene> link_scene(const std::filesystem::path& folder) {
  // A set, non-empty variable wins and nothing is written; that scene is marked as one whose
  // system does not remove links.
  if (const char* prepared = std::getenv("KDX_LINK_SCENE"); prepared && *prepared)
    return LinkScene{path_from_utf8(prepared), false};
  // The same table that untouched_player_files returns, so an untouched scene reads back equal.
  for (const auto& [name, text] : untouched_player_files()) write_text_file(folder / "player" / name, text);
  write_text_file(folder / "tree" / "own.txt", "own");
  write_text_file(folder / "data_inner" / "staging" / "half.pak", "half a rebuild");
  for (const char* link : kLinks) {
    std::error_code ec;
    // tree/sub and data_link do not exist yet, so each link's parent is made first; an error here
    // is ignored because the link creation then fails.
    std::filesystem::create_directories((folder / link).parent_path(), ec);
    // One refused link gives up the whole scene, leaving the files and links made so far.
    if (!make_symlink(folder / "player", folder / link)) return std::nullopt;
  }
  return LinkScene{folder, true};
}

std::map<std::string, std::string> player_files(const LinkScene& scene) {
  std::map<std::string, std::string> files;
  const auto player = scene.root / "player";
  std::error_code ec;
  // The walk stops at the first error and returns what it has read so far.
  for (std::filesystem::recursive_directory_iterator it(player, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string name;
    // Components are joined with '/' so a key reads the same on every system, such as
    // deep/notes.txt.
    for (const auto& part : it->path().lexically_relative(player)) name += (name.empty() ? "" : "/") + path_to_utf8(part);
    files[name] = read_text_file(it->path());
  }
  return files;
}

std::map<std::string, std::string> untouched_player_files() {
  return {{"deep/notes.txt", "notes"}, {"photo.jpg", "photo"}};
}

}  // namespace kdx::test
