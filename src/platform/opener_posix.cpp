#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/helper_program.hpp"
#include "platform/opener.hpp"

extern char** environ;

namespace kdx {

namespace {

// Waits for the child on a thread of its own, so it never lingers as a zombie and the caller
// never waits for the desktop.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped when the process ends.
  }
}

// Starts "xdg-open <argument>" straight from its argument vector (no shell reads the text), with
// its input from /dev/null. An argument that could read as an option, or that a C string would
// cut short, is never passed; the opener is looked up like every helper program, so no relative
// search-path entry can put another program in its place.
void run_xdg_open(std::string argument) {
  if (argument.empty() || argument.front() == '-' || argument.find('\0') != std::string::npos) return;
  const auto found = find_program_on_path("xdg-open", program_search_path());
  if (!found) return;
  std::string program = found->string();
  std::string name = "xdg-open";
  char* argv[] = {name.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return;
  pid_t pid = 0;
  int failed = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (failed == 0) failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed == 0) reap_in_background(pid);
}

class XdgOpener final : public Opener {
 public:
  void open_folder(const std::filesystem::path& folder) override {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    if (!ec) run_xdg_open(absolute.string());
  }
  void open_link(std::string_view url) override { run_xdg_open(std::string(url)); }
};

}  // namespace

Opener& system_opener() {
  static XdgOpener opener;
  return opener;
}

}  // namespace kdx
