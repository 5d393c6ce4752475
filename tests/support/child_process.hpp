#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kdx::test {

// A stand-in for the running game, ended when dropped. On Linux a real child process (/bin/sleep)
// started under the name `argv0`, optionally holding `held` open for reading. On Windows, where the
// running game is seen by its locked files, `held` opened without sharing, so that no other opener
// can take it (`argv0` unused).
class ChildProcess {
 public:
  explicit ChildProcess(const std::string& argv0, const std::optional<std::filesystem::path>& held = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return id_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t id_ = kNone;  // the process id on Linux, the file's handle on Windows
};

// Asks until the answer is present or a few seconds have passed; a freshly started child needs a
// moment before it runs under its name and holds its file.
std::optional<std::string> ask_until_present(const std::function<std::optional<std::string>()>& ask,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kdx::test
