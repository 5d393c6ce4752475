#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kdx::test {

// Makes `link` a symbolic link to `target` (a folder link when `target` is a folder); false when
// this system does not let the test make one. Windows allows links only to privileged users or in
// developer mode, and wine reports success without making any, so the link is checked afterwards.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// A folder of the player's and links to it, for the tests of deletions that must never follow a
// link. Below `root`:
//   player/photo.jpg, player/deep/notes.txt   the player's files (player_files gives them)
//   tree/own.txt, data_inner/staging/half.pak  files of the folders that are deleted
//   tree_link, tree/inner, tree/sub/inner, data_link/staging, data_inner/staging/inner
//                                              links to `player`
struct LinkScene {
  std::filesystem::path root;
  // False for the scene that scripts/test-windows.sh makes from the Linux side, because wine
  // cannot make links itself: wine 8 presents a Linux link to a folder as a reparse point, but
  // removing it reaches the folder it leads to, which it refuses while that folder holds anything.
  // There a deletion must fail at the link and leave both in place.
  bool system_removes_links = true;
};

// The scene that the environment's KDX_LINK_SCENE names (made for the wine run), else one made
// in `folder`; none when this system does not let the test make links.
std::optional<LinkScene> link_scene(const std::filesystem::path& folder);

// The files below `player` (relative path with '/', content), as the links must leave them.
std::map<std::string, std::string> player_files(const LinkScene& scene);
// What player_files gives for an untouched scene.
std::map<std::string, std::string> untouched_player_files();

}  // namespace kdx::test
