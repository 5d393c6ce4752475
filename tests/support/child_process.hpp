#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kdx::test {

// A real child process (/bin/sleep) started under the name `argv0`, optionally holding `held` open
// for reading; ended by its own pid when dropped.
class ChildProcess {
 public:
  explicit ChildProcess(const std::string& argv0, const std::optional<std::filesystem::path>& held = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Asks until the answer is present or a few seconds have passed; a freshly started child needs a
// moment before it runs under its name and holds its file.
std::optional<std::string> ask_until_present(const std::function<std::optional<std::string>()>& ask,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kdx::test
