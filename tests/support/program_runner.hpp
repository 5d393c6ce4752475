#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kdx::test {

// What a finished program printed and how it ended.
struct ProgramRun {
  int exit_code = -1;  // -1 when it was ended by a signal or had to be killed
  std::string out;
  std::string err;
};

// A change to the environment of the program: a variable set to a value, or removed with none.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `program` with `args` (args[0] is the name it runs under) in the folder `cwd`, its input from
// the null device and the environment of this process with `env` applied, and collects its two
// output streams. A program still running after `limit` is killed.
ProgramRun run_program_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, const std::vector<EnvChange>& env = {},
                                std::chrono::seconds limit = std::chrono::seconds(300));

// The system's part of the above: runs the program with its output streams written to the files
// `out` and `err` and gives its exit code (-1 as above).
int run_program_to_files(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const std::vector<EnvChange>& env, std::chrono::seconds limit,
                         const std::filesystem::path& out, const std::filesystem::path& err);

}  // namespace kdx::test
