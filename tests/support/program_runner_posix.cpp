/*
 * Starts a program with posix_spawn. Standard input comes from /dev/null, standard output and
 * standard error go to the given files, the working folder is `cwd`, and the environment is built
 * here. The parent then polls the child until it exits or the time limit passes.
 */
#include "support/program_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace kdx::test {

namespace {

// Drops every inherited entry whose name appears in `changes`, whether that change sets or removes
// it, then appends the names that have a value. For example, environ {"PATH=/p", "HOME=/h"} with
// changes {("HOME", none), ("X", "1")} gives {"PATH=/p", "X=1"}.
std::vector<std::string> changed_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (std::none_of(changes.begin(), changes.end(), [&](const EnvChange& c) { return c.first == name; }))
      entries.push_back(std::move(text));
  }
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}

// The pointers point into the strings' own buffers, so `texts` must outlive the result and must
// not be resized. The final null is the terminator that argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

int wait_for(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // `WNOHANG` returns 0 while the child is still running. The loop polls every 10 ms until the
  // child exits or the deadline passes.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A normal exit yields its code from 0 to 255. Death by a signal gives -1, which is the same
  // value as a time-out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_program_to_files(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const std::vector<EnvChange>& env, std::chrono::seconds limit,
                         const std::filesystem::path& out, const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // These file actions run in the child only: the folder change and the three opens do not affect
  // this process.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> argv_texts = args;
  std::vector<std::string> env_texts = changed_environment(env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? wait_for(pid, limit) : -1;
}

}  // namespace kdx::test
