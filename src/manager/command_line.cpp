#include "manager/command_line.hpp"
#include "base/path_text.hpp"

#include <algorithm>

namespace kdx {

// "--self-check" is searched for first, so it wins wherever it stands. A "--render-states" given
// as the last argument gets the default folder.
ProgramMode choose_program_mode(std::span<const std::string> args) {
  if (std::find(args.begin(), args.end(), SELF_CHECK_OPTION) != args.end()) return SelfCheckMode{};
  auto render = std::find(args.begin(), args.end(), RENDER_STATES_OPTION);
  if (render == args.end()) return WindowMode{};
  auto folder = std::next(render);
  return RenderStatesMode{folder == args.end() ? std::filesystem::path(DEFAULT_RENDER_FOLDER)
                                               : path_from_utf8(*folder)};
}

}  // namespace kdx
