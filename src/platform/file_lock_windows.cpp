/*
 * Takes the lock with LockFileEx on a file opened without following a reparse point, then hands
 * the handle to the C runtime as the descriptor FileLock closes.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "base/windows_error.hpp"
#include "platform/file_lock.hpp"

namespace kdx {

tl::expected<FileLock, std::error_code> FileLock::try_lock(const std::filesystem::path& path) {
  // A reparse point standing at the name is opened as itself and refused rather than followed.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return tl::unexpected(last_windows_error());
  BY_HANDLE_FILE_INFORMATION info{};
  // A failed query is refused with the same error as a reparse point.
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(handle);
    return tl::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  OVERLAPPED whole{};
  // A zeroed OVERLAPPED starts the range at offset 0 and the two MAXDWORD halves stretch it over
  // every possible length, so the whole file is locked.
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
      return tl::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    return tl::unexpected(windows_error(code));
  }
  // Once this succeeds the descriptor owns the handle; only on failure is the handle closed here.
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return tl::unexpected(std::make_error_code(std::errc::too_many_files_open));
  }
  return FileLock(fd);
}

}  // namespace kdx
