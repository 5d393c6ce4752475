#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "manager/command_line.hpp"
#include "manager/main_window.hpp"
#include "manager/parent_console.hpp"
#include "manager/program_modes.hpp"
#include "manager/render_states.hpp"
#include "manager/self_check.hpp"
#include "platform/arguments.hpp"

namespace {

// Ends the process at once with `code`, its output flushed. Worker threads of the window (an
// install, the catalog download) are detached and may still run; returning from main would tear
// libraries down under them, and the journal covers an interrupted install.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

int run_window_mode(std::vector<std::string> args) {
  auto shown = kdx::run_window_shell(kdx::make_app(std::move(args)));
  if (!shown) {
    fmt::print(stderr, "GUI error: {}\n", shown.error());
    return 1;
  }
  return 0;
}

}  // namespace

// The program entry: the command line chooses the mode, and the mode gives the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args = kdx::program_arguments(argc, argv);
  const auto mode = kdx::choose_program_mode(args);
#ifdef _WIN32
  if (!std::holds_alternative<kdx::WindowMode>(mode)) kdx::attach_parent_console();
#endif
  if (std::holds_alternative<kdx::SelfCheckMode>(mode))
    return kdx::run_self_check_mode(kdx::run_integrity_self_check, stdout, stderr);
  if (const auto* render = std::get_if<kdx::RenderStatesMode>(&mode))
    return kdx::run_render_states_mode(kdx::run_integrity_self_check, kdx::render_all_states, render->folder, stdout,
                                       stderr);
  end_process(run_window_mode(std::move(args)));
}
