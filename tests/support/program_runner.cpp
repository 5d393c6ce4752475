/*
 * Runs the program with its two output streams sent to the files "out" and "err" inside a fresh
 * temporary folder. Both files are read back once the program has ended or been killed.
 */
#include "support/program_runner.hpp"

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx::test {

ProgramRun run_program_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, const std::vector<EnvChange>& env,
                                std::chrono::seconds limit) {
  TempDir streams;
  ProgramRun run;
  run.exit_code = run_program_to_files(program, args, cwd, env, limit, streams / "out", streams / "err");
  run.out = read_text_file(streams / "out");
  run.err = read_text_file(streams / "err");
  return run;
}

}  // namespace kdx::test
