/*
 * Checks is_file_in_use, which tells whether an error code means another program holds the file.
 */
#include "base/file_in_use.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "base/windows_error.hpp"
#endif

namespace kdx {
namespace {

// Only another program's hold on a file counts; the same numbers of another category, or of
// another system, mean something else.
TEST(FileInUse, OnlyAHoldOfAnotherProgramCounts) {
  struct Case {
    const char* what;
    std::error_code ec;
    bool in_use;
  };
  // On Windows only codes 32 and 33 of the system category count. Elsewhere none of the shown
  // codes count, not even those that name a busy file, and the generic category never counts.
  const Case cases[] = {
#ifdef _WIN32
      {"a sharing violation", windows_error(32), true},
      {"a lock violation", windows_error(33), true},
      {"access denied", windows_error(5), false},
      {"a missing file", windows_error(2), false},
      {"a read fault", windows_error(30), false},
#else
      {"a broken pipe, numbered as a sharing violation is on Windows", {EPIPE, std::system_category()}, false},
      {"a domain error, numbered as a lock violation is on Windows", {EDOM, std::system_category()}, false},
      {"a busy device", {EBUSY, std::system_category()}, false},
      {"a busy executable", {ETXTBSY, std::system_category()}, false},
#endif
      {"an input/output error", std::make_error_code(std::errc::io_error), false},
      {"32 of the generic category", {32, std::generic_category()}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_file_in_use(c.ec), c.in_use) << c.what;
}

}  // namespace
}  // namespace kdx
