/*
 * Decides whether the game runs: first by matching running programs against the launcher and
 * shipping executable names, then, if the install can be located, by asking whether another
 * process holds one of three game files open. refuse_while_game_runs turns a found label into
 * CoreError::game_running unless the manager's check_game_running is off.
 */
#include "core/manager/running_check.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "base/path_text.hpp"

namespace kdx {

namespace {

// The programs whose process means the game runs: the launcher and the game it starts.
constexpr std::array<std::string_view, 2> kGamePrograms = {"acr.exe", "acr-Win64-Shipping.exe"};

}  // namespace

std::optional<std::string> is_game_running(const std::filesystem::path& process_root) {
  if (auto index = find_running_program(kGamePrograms, process_root)) return std::string(kGamePrograms[*index]);
  auto game = locate_game_install();
  if (!game) return std::nullopt;
  return is_game_exe_locked(*game, process_root);
}

std::optional<std::string> is_game_exe_locked(const GameInstall& game, const std::filesystem::path& process_root) {
  auto binaries = game.game_root / "acr" / "Binaries" / "Win64";
  std::array<std::filesystem::path, 3> candidates = {
      game.exe_path,
      binaries / "acr-Win64-Shipping.exe",
      game.game_root / "acr" / "Content" / "Paks" / "pakchunk0-Windows.utoc",
  };
  std::vector<std::filesystem::path> present;
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // Missing or unreadable candidates are dropped, so only existing files are probed and an
    // absent part of the install raises no error.
    if (std::filesystem::is_regular_file(candidate, ec)) present.push_back(candidate);
  }
  auto index = find_file_held_open(present, process_root);
  if (!index) return std::nullopt;
  // The index points into `present`, not `candidates`; a path with an empty file name falls back
  // to the launcher's label.
  auto name = present[*index].filename();
  return name.empty() ? std::string("acr.exe") : path_display_text(name);
}

CoreResult<void> refuse_while_game_runs(const InstallManager& manager,
                                        const std::function<std::optional<std::string>()>& running_probe) {
  // With the check off the probe is never called, so no process scan happens.
  if (!manager.check_game_running) return {};
  if (auto label = running_probe()) return tl::unexpected(CoreError::game_running(std::move(*label)));
  return {};
}

}  // namespace kdx
