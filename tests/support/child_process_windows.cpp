/*
 * Opens the held file with no sharing on Windows and closes the handle on destruction.
 */
#include "support/child_process.hpp"

#include <windows.h>

namespace kdx::test {

ChildProcess::ChildProcess(const std::string&, const std::optional<std::filesystem::path>& held) {
  if (!held) return;
  // Share mode 0 makes other opens of the file fail while this handle is open.
  HANDLE file = CreateFileW(held->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) id_ = reinterpret_cast<std::intptr_t>(file);
}

ChildProcess::~ChildProcess() {
  if (id_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(id_));
}

}  // namespace kdx::test
