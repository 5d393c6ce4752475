/*
 * Finds helper programs on the search path and runs them with posix_spawnp, collecting their
 * standard output through a pipe. run_program makes the pipe, spawns the child with SpawnSetup's
 * settings, closes its own write end, reads with read_bounded until end of file or the limit, and
 * then reaps the child, killing it first when reading stopped early. Descriptor and SpawnSetup
 * release their resources on every return path.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/helper_program.hpp"

// The child is started with this process's environment unchanged.
extern char** environ;

namespace kdx {

namespace {

std::string system_message(int error) { return std::system_category().message(error); }

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, so a link to an executable regular file counts; access checks the execute
  // permission for this user.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A descriptor closed when dropped.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The settings of a child: output into the pipe, input and error output on the null device,
// no blocked signals and the default action for a broken pipe.
class SpawnSetup {
 public:
  explicit SpawnSetup(int output_fd) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &broken_pipe);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Waits for the child to end and gives its wait status.
int reap(pid_t child) {
  int status = 0;
  // Retries the wait when a signal interrupts it.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Reads the pipe to its end; false (with nothing more read) once the output passes `max_output`.
tl::expected<bool, std::string> read_bounded(int fd, std::string& output, std::size_t max_output) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(fmt::format("could not read the helper program's output: {}", system_message(errno)));
    if (n == 0) return true;
    // output never grows past max_output, so the subtraction cannot wrap: with a limit of 65536
    // and 62000 bytes kept, a 4096-byte read exceeds the 3536 left and ends the reading.
    if (static_cast<std::size_t>(n) > max_output - output.size()) return false;
    output.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string program_search_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name, std::string_view search_path) {
  std::size_t start = 0;
  // The <= lets an empty list or a trailing ':' give one last empty entry, which is not absolute
  // and is passed over; "/usr/bin::bin" checks only /usr/bin.
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    std::filesystem::path folder(search_path.substr(start, end - start));
    if (folder.is_absolute() && is_executable_file(folder / name)) return folder / name;
    start = end + 1;
  }
  return std::nullopt;
}

tl::expected<ProgramOutput, std::string> run_program(const std::filesystem::path& program,
                                                     std::span<const std::string> args, std::size_t max_output) {
  int fds[2];
  // Both ends are close-on-exec, so the child keeps only the copy that dup2 makes as its standard
  // output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return tl::unexpected(fmt::format("could not make a pipe: {}", system_message(errno)));
  Descriptor read_end(fds[0]);
  Descriptor write_end(fds[1]);

  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup(write_end.get());
  pid_t child = -1;
  int spawned = ::posix_spawnp(&child, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  // posix_spawnp returns its error number rather than setting errno, hence
  // system_message(spawned).
  if (spawned != 0) return tl::unexpected(fmt::format("could not start {}: {}", program.string(), system_message(spawned)));
  // The parent's write end must close so the read sees end of file once the child exits; an open
  // copy here would keep the read waiting for ever.
  write_end.reset();

  ProgramOutput result;
  auto complete = read_bounded(read_end.get(), result.standard_output, max_output);
  if (!complete || !*complete) {
    ::kill(child, SIGKILL);
    read_end.reset();
    reap(child);
    if (!complete) return tl::unexpected(complete.error());
    return tl::unexpected(fmt::format("{} printed more than {} bytes", program.filename().string(), max_output));
  }
  int status = reap(child);
  // waitpid without options returns only for an ended child, so one that did not exit normally was
  // ended by a signal.
  if (!WIFEXITED(status))
    return tl::unexpected(fmt::format("{} was ended by signal {}", program.filename().string(), WTERMSIG(status)));
  result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace kdx
