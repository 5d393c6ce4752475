#pragma once
// The error of the calling thread's last failed Windows call, for the Windows side of the
// operating-system layer (no Windows header is needed to use it).

#include <system_error>

namespace kdx {

// The error code `code` (a Windows system error number) as an error code that compares equal to
// the portable conditions the shared code tests (a missing file is errc::no_such_file_or_directory,
// an existing target errc::file_exists, ...); other codes keep their Windows number.
std::error_code windows_error(unsigned long code);
// windows_error of GetLastError().
std::error_code last_windows_error();

}  // namespace kdx
