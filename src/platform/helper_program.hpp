#pragma once
// Helper programs of the desktop (dialogs, the file opener) found on the search path and run with
// an argument vector, never through a shell.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace kdx {

// The search path of this process (the PATH variable; empty when unset).
std::string program_search_path();

// The first executable regular file called `name` in the folders of `search_path` (separated by
// ':'). Empty and relative entries are passed over, so nothing is ever run from the current folder.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name, std::string_view search_path);

struct ProgramOutput {
  int exit_code = 0;
  std::string standard_output;
};

// Runs `program` with `args` (args[0] is the name it runs under), its input from the null device
// and its error output discarded, and waits for it to end. Output beyond `max_output` bytes ends
// the program (it is killed and reaped) and fails; so does a program ended by a signal.
tl::expected<ProgramOutput, std::string> run_program(const std::filesystem::path& program,
                                                     std::span<const std::string> args, std::size_t max_output);

}  // namespace kdx
