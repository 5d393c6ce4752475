/*
 * Answers the process questions through the Win32 API instead of a process tree, so the root
 * argument is ignored. The game is found by walking the top-level windows of the UnrealWindow
 * class, and a held file by trying to open it without sharing.
 */
#include <windows.h>

#include <cstdint>

#include "base/text.hpp"
#include "platform/processes.hpp"

namespace kdx {

namespace {

constexpr int kTitleUnits = 256;

std::string window_title(HWND window) {
  // GetWindowTextW stores at most 255 units plus the terminator. That still covers the prefix the
  // game check reads.
  wchar_t title[kTitleUnits] = {};
  int length = ::GetWindowTextW(window, title, kTitleUnits);
  if (length <= 0) return {};
  const std::vector<std::uint16_t> units(title, title + length);
  return utf16_units_to_string(units);
}

}  // namespace

std::filesystem::path default_process_root() { return {}; }

std::optional<std::size_t> find_running_program(std::span<const std::string_view> exe_names,
                                                const std::filesystem::path&) {
  // The names themselves are never compared. Any non-empty list yields index 0 when a game window
  // is found.
  if (exe_names.empty()) return std::nullopt;
  for (HWND window = ::FindWindowExW(nullptr, nullptr, L"UnrealWindow", nullptr); window != nullptr;
       window = ::FindWindowExW(nullptr, window, L"UnrealWindow", nullptr)) {
    const std::string title = window_title(window);
    if (!title.empty() && is_game_window_title(title)) return 0;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_file_held_open(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path&) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    HANDLE handle = ::CreateFileW(files[i].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      continue;
    }
    if (::GetLastError() == ERROR_SHARING_VIOLATION) return i;
  }
  return std::nullopt;
}

}  // namespace kdx
