#include "support/xvfb.hpp"

#include <windows.h>

namespace kdx::test {

// A hidden window of a built-in class: wine without an X display cannot make one.
VirtualDisplay::VirtualDisplay() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return;
  DestroyWindow(probe);
  display_ = "desktop";
}

VirtualDisplay::~VirtualDisplay() = default;

}  // namespace kdx::test
