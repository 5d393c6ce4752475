#pragma once

#include <filesystem>

namespace kdx {

// True when the metadata of `path` can be read (following links): it exists and is reachable.
inline bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

}  // namespace kdx
