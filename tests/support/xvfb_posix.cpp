/*
 * Starts Xvfb as a child with posix_spawn and learns its display number through a pipe, given to
 * the child as file descriptor 3 for -displayfd. It then sets DISPLAY for the object's life. The
 * destructor restores the environment first, then terminates and reaps the child.
 */
#include "support/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>

extern char** environ;

namespace kdx::test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Reads the display number Xvfb writes once it accepts clients; none after `timeout_ms`.
std::optional<std::string> read_display_number(int fd, int timeout_ms) {
  std::string number;
  pollfd ready{fd, POLLIN, 0};
  // The timeout covers each wait for one byte, so a slow but steady writer may take longer in
  // total; end of file or a read error gives none.
  while (::poll(&ready, 1, timeout_ms) > 0) {
    char c = 0;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return number.empty() ? std::nullopt : std::optional(number);
    number.push_back(c);
  }
  return std::nullopt;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  if (!std::filesystem::exists(kXvfb)) return;
  std::array<int, 2> pipe_fds{};
  if (::pipe(pipe_fds.data()) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The pipe's write end becomes descriptor 3 in the child, matching the "3" after -displayfd.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  std::string program = kXvfb, displayfd = "-displayfd", fd = "3", screen = "-screen", number = "0",
              geometry = "1920x1080x24", nolisten = "-nolisten", tcp = "tcp";
  char* argv[] = {program.data(), displayfd.data(), fd.data(), screen.data(), number.data(), geometry.data(),
                  nolisten.data(), tcp.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kXvfb, &actions, nullptr, argv, environ);
  pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    ::close(pipe_fds[0]);
    return;
  }
  auto display = read_display_number(pipe_fds[0], 20'000);
  ::close(pipe_fds[0]);
  // pid_ stays set here, so a server whose display never arrived is still killed and reaped by the
  // destructor.
  if (!display) return;
  display_ = ":" + *display;
  env_.emplace("DISPLAY", *display_);
}

VirtualDisplay::~VirtualDisplay() {
  env_.reset();
  if (pid_ <= 0) return;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
  ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

}  // namespace kdx::test
