// Pack file names from fuzzed bytes: the path rules must decide every name without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pack/archive_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  auto kind = kdx::validate_archive_path(name);
  if (kind && (name.empty() || name.size() > kdx::MAX_ARCHIVE_PATH_BYTES)) __builtin_trap();
  if (kind) {
    // An accepted name never escapes: no parent segment, no absolute form, no backslash.
    if (name.front() == '/' || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos ||
        name == ".." || name.starts_with("../") || name.find("/../") != std::string_view::npos)
      __builtin_trap();
  }
  (void)kdx::is_windows_reserved_name(name);
  return 0;
}
