#pragma once

#include <functional>

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/manager/game_discovery.hpp"
#include "core/manager/install_manager.hpp"
#include "platform/processes.hpp"

namespace kdx {

// Whether the game runs: a process started from one of the game's executables, or else a game file
// that another process holds open. Returns the label of what was found ("acr.exe", or the file name
// of the held file); none when the game is not running. Reports no errors.
std::optional<std::string> is_game_running(const std::filesystem::path& process_root = default_process_root());

// The file name of the first of the game's executable, its shipping executable and its first
// container that another process holds open; none when no such file is held.
std::optional<std::string> is_game_exe_locked(const GameInstall& game,
                                              const std::filesystem::path& process_root = default_process_root());

// Refuses with CoreError::GameRunning when the context asks for the running check and the game runs;
// every operation that changes ~mods calls it once before its first change.
CoreResult<void> refuse_while_game_runs(
    const InstallManager& manager,
    const std::function<std::optional<std::string>()>& running_probe = [] { return is_game_running(); });

}  // namespace kdx
