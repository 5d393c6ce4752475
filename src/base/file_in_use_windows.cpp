#include <windows.h>

#include "base/file_in_use.hpp"

namespace kdx {

// windows_error keeps these two codes as Windows numbers of the system category.
bool is_file_in_use(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return false;
  return ec.value() == ERROR_SHARING_VIOLATION || ec.value() == ERROR_LOCK_VIOLATION;
}

}  // namespace kdx
