#pragma once

// The command line of the program: which of its three modes a list of arguments asks for.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kdx {

inline constexpr std::string_view SELF_CHECK_OPTION = "--self-check";
inline constexpr std::string_view RENDER_STATES_OPTION = "--render-states";
// The output folder of the render-states run when the command line names none.
inline constexpr std::string_view DEFAULT_RENDER_FOLDER = "screenshots";

// Check the program's own embedded data, print the outcome and end.
struct SelfCheckMode {
  bool operator==(const SelfCheckMode&) const = default;
};

// Draw the fixed interface states into PNG files in `folder` and end.
struct RenderStatesMode {
  std::filesystem::path folder;
  bool operator==(const RenderStatesMode&) const = default;
};

// Open the main window; the whole argument list goes to the application.
struct WindowMode {
  bool operator==(const WindowMode&) const = default;
};

using ProgramMode = std::variant<SelfCheckMode, RenderStatesMode, WindowMode>;

// The mode of `args` (the program's path first). An option is a whole argument spelled exactly:
// "--self-check" anywhere wins; else the first "--render-states" takes the argument after it,
// whatever it is, as the folder; anything else opens the window.
ProgramMode choose_program_mode(std::span<const std::string> args);

}  // namespace kdx
