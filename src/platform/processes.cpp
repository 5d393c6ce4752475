/*
 * Decides from the title alone whether a window belongs to the game.
 */
#include "platform/processes.hpp"

#include "base/text.hpp"

namespace kdx {

bool is_game_window_title(std::string_view title) {
  return ascii_lowercase(trim_white_space(title)).starts_with("assetto corsa rally");
}

}  // namespace kdx
