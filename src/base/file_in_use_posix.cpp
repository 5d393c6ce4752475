/*
 * Reports no file as held by another program on POSIX systems.
 */
#include "base/file_in_use.hpp"

namespace kdx {

bool is_file_in_use(const std::error_code&) { return false; }

}  // namespace kdx
