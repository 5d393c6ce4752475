#include "support/temp_dir.hpp"

#include <cstdlib>
#include <random>
#include <string>

#include <fmt/format.h>

namespace kdx::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

// A random name that no folder has yet: creating it fails when one does, so two tests never share.
TempDir::TempDir(const std::filesystem::path& parent) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = parent / fmt::format("kdx_test_{:012x}", random() & 0xffffffffffffULL);
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kdx::test
