/*
 * Builds the start state and joins status notices without repeats.
 */
#include "app/state/app_state.hpp"

namespace kdx {

AppState AppState::initial() {
  AppState state;
  state.screen = Screen::FirstStart{"Scanning Steam libraries for AppID 3917090..."};
  state.game_drive = "G:\\";
  return state;
}

void AppState::add_status_notice(const std::string& text) {
  // For example, "A" then "B" gives "A | B", and a later "B" changes nothing because the check is
  // a substring match.
  if (!status_notice)
    status_notice = text;
  else if (status_notice->find(text) == std::string::npos)
    *status_notice += " | " + text;
}

}  // namespace kdx
