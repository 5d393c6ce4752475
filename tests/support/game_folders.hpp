#pragma once

#include <filesystem>

#include "core/manager/install_manager.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

// A temporary game folder and data folder: <tmp>/game/acr/Content/Paks/~mods and <tmp>/data
// with its staging folder, all created empty. They live in memory (/dev/shm) when the system has
// it: transaction tests write and sync many small files.
struct GameFolders {
  GameFolders();
  TempDir root;
  InstallManager manager;
  std::filesystem::path mods;
  std::filesystem::path data;
  std::filesystem::path staging;
  std::filesystem::path journal;
};

}  // namespace kdx::test
