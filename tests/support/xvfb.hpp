#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace kdx::test {

// A virtual X display (Xvfb) on a free display number, made this process's DISPLAY while the object
// lives and ended by its own pid when dropped. `started()` is false when Xvfb is missing or did not
// come up in time.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool started() const { return display_.has_value(); }
  // ":N", the display's name.
  const std::string& name() const { return *display_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
  std::optional<ScopedEnv> env_;
};

}  // namespace kdx::test
