#include <cstdio>
#include <string>
#include <vector>

#include "manager/command_line.hpp"
#include "manager/program_modes.hpp"
#include "manager/self_check.hpp"

// The program entry: the command line chooses the mode, and the mode gives the exit code.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto mode = kdx::choose_program_mode(args);
  if (std::holds_alternative<kdx::SelfCheckMode>(mode))
    return kdx::run_self_check_mode(kdx::run_integrity_self_check, stdout, stderr);
  std::fputs("the window and the render-states run are not available in this build; run with --self-check\n", stderr);
  return 1;
}
