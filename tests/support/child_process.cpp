#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace kdx::test {

ChildProcess::ChildProcess(const std::string& argv0, const std::optional<std::filesystem::path>& held) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (held) posix_spawn_file_actions_addopen(&actions, 5, held->c_str(), O_RDONLY, 0);
  std::string name = argv0, seconds = "30";
  char* argv[] = {name.data(), seconds.data(), nullptr};
  if (posix_spawn(&pid_, "/bin/sleep", &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::optional<std::string> ask_until_present(const std::function<std::optional<std::string>()>& ask,
                                             std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto answer = ask();
    if (answer || std::chrono::steady_clock::now() > deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kdx::test
