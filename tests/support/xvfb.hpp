#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace kdx::test {

// A virtual X display (Xvfb) on a free display number, made this process's DISPLAY while the object
// lives and ended by its own pid when dropped. `started()` is false when Xvfb is missing or did not
// come up in time. On Windows the desktop that is there already (under wine, the X display that
// started wine, such as the one scripts/test-windows.sh gives it): `started()` says whether a
// window can be made on it.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool started() const { return display_.has_value(); }
  // ":N", the display's name ("desktop" on Windows).
  const std::string& name() const { return *display_; }

 private:
  std::intptr_t pid_ = -1;
  std::optional<std::string> display_;
  std::optional<ScopedEnv> env_;
};

}  // namespace kdx::test
