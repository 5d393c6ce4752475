/*
 * Starts /bin/sleep for 30 seconds under the given argv[0] with posix_spawn, and kills and reaps
 * it when the object is destroyed.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kdx::test {

ChildProcess::ChildProcess(const std::string& argv0, const std::optional<std::filesystem::path>& held) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opening the file on descriptor 5 in the child makes the child hold it open for as long as it
  // sleeps.
  if (held) posix_spawn_file_actions_addopen(&actions, 5, held->c_str(), O_RDONLY, 0);
  std::string name = argv0, seconds = "30";
  char* argv[] = {name.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  // If the spawn fails id_ stays kNone, so started() gives false and the destructor does nothing.
  if (posix_spawn(&pid, "/bin/sleep", &actions, nullptr, argv, environ) == 0) id_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // Waiting after SIGKILL reaps the child so it is not left as a zombie.
  if (id_ == kNone) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
}

}  // namespace kdx::test
