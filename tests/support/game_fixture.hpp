#pragma once

#include <filesystem>
#include <memory>

#include "core/manager/install_manager.hpp"
#include "support/child_process.hpp"
#include "support/fake_steam.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

// A game installed in a fake Steam library of a fake Steam root, so that discovery finds it, and the
// installation context of that game with an empty ~mods folder.
class FakeGame {
 public:
  explicit FakeGame(bool check_game_running);
  const InstallManager& manager() const { return manager_; }
  const std::filesystem::path& mods() const { return manager_.mods_dir; }
  // Starts a process that holds the game's first container open, as the running game does, and
  // waits until the running check sees it; none when it could not be started or was not seen.
  std::unique_ptr<ChildProcess> start_game() const;

 private:
  std::filesystem::path container() const;
  TempDir dir_;
  FakeSteamRoot steam_;
  InstallManager manager_;
};

}  // namespace kdx::test
