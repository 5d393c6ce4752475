/*
 * Creates the game and data folders of a GameFolders under a fresh temporary root, placed in
 * /dev/shm when that folder exists.
 */
#include "support/game_folders.hpp"

namespace kdx::test {

namespace {

std::filesystem::path scratch_parent() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

}  // namespace

// Members are set in declaration order: root first, then manager from root, then the paths from
// manager, so reordering the struct's fields would read values before they are set.
GameFolders::GameFolders()
    : root(scratch_parent()),
      manager(InstallManager::for_game_root(root / "game", root / "data", false)),
      mods(manager.mods_dir),
      data(manager.data_dir),
      staging(manager.data_dir / "staging"),
      journal(manager.journal_path()) {
  std::filesystem::create_directories(mods);
  std::filesystem::create_directories(staging);
}

}  // namespace kdx::test
