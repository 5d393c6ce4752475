/*
 * Attaches the parent process's console for the command-line modes and reopens only the standard
 * streams that have no usable handle.
 */
#include "manager/parent_console.hpp"

#include <windows.h>

#include <cstdio>

namespace kdx {

namespace {

bool has_stream(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
  const bool has_out = has_stream(STD_OUTPUT_HANDLE);
  const bool has_err = has_stream(STD_ERROR_HANDLE);
  // When both streams already work, the console is left alone.
  if (has_out && has_err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The stream is made unbuffered, so each print reaches the console at once.
  if (!has_out && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!has_err && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace kdx
