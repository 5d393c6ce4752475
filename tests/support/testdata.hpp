#pragma once

#include <cstdlib>
#include <filesystem>

namespace kdx::test {

// The folder of public test data, read in place; tests that need it skip when it is absent.
inline std::filesystem::path testdata_dir() {
  if (const char* env = std::getenv("KDX_TESTDATA_DIR")) return env;
  return KDX_TESTDATA_DIR;
}

// Skips the calling test when a file of the public test data is missing.
#define KDX_REQUIRE_TESTDATA(relative)                                                        \
  do {                                                                                        \
    if (!std::filesystem::exists(::kdx::test::testdata_dir() / (relative)))                   \
      GTEST_SKIP() << "public test data not present: " << (relative);                        \
  } while (0)

}  // namespace kdx::test
