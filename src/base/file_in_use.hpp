#pragma once
// Whether a failed file operation met a file that another program holds.

#include <system_error>

namespace kdx {

// True when `ec` says that another program holds the file in a way that shuts this one out: on
// Windows a sharing violation (opened without sharing) or a lock violation (a locked byte range).
// Such a file is sound, and reads again once that program lets it go. Never on Linux, where opening
// or reading a file is not refused for another program's use of it.
bool is_file_in_use(const std::error_code& ec);

}  // namespace kdx
