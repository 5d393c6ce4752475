#include "app/state/app_state.hpp"

namespace kdx {

AppState AppState::initial() {
  AppState state;
  state.screen = Screen::FirstStart{"Scanning Steam libraries for AppID 3917090..."};
  state.game_drive = "G:\\";
  return state;
}

}  // namespace kdx
