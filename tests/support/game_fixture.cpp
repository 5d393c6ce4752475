/*
 * Builds a fake Steam root whose library holds the game, then derives the install context from the
 * game's root, creates its mods folder and writes the game's first container. start_game polls the
 * running check through ask_until_present and returns the process only once that check reports it.
 */
#include "support/game_fixture.hpp"

#include "core/manager/running_check.hpp"
#include "support/fake_steam.hpp"
#include "support/files.hpp"

namespace kdx::test {

FakeGame::FakeGame(bool check_game_running)
    : steam_(dir_ / "home") {
  auto library = dir_ / "library";
  write_library_folders(steam_.path(), {library});
  add_game_to_library(library, "ACR");
  manager_ = InstallManager::for_game_root(library / "steamapps" / "common" / "ACR", dir_ / "data", check_game_running);
  std::filesystem::create_directories(manager_.mods_dir);
  // start_game gives this file's path to its process, so the file is written here before any test
  // can start the game.
  write_text_file(container(), "container");
}

std::filesystem::path FakeGame::container() const { return manager_.paks_dir / "pakchunk0-Windows.utoc"; }

std::unique_ptr<ChildProcess> FakeGame::start_game() const {
  auto game = std::make_unique<ChildProcess>("/bin/sleep", container());
  if (!game->started() || !ask_until_present([] { return is_game_running(); })) return nullptr;
  return game;
}

}  // namespace kdx::test
