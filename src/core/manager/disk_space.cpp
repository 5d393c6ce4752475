#include "core/manager/disk_space.hpp"

#include "core/manager/metadata.hpp"
#include "platform/disk_space.hpp"

namespace kdx {

namespace {

// `path`, or its nearest ancestor whose metadata can be read.
std::filesystem::path nearest_existing_ancestor(const std::filesystem::path& path) {
  auto current = path;
  for (;;) {
    auto parent = current.parent_path();
    if (metadata_readable(current) || parent.empty() || parent == current) return current;
    current = parent;
  }
}

}  // namespace

// An error names the folder asked about, the one the player knows, not the ancestor measured.
CoreResult<std::uint64_t> free_disk_space(const std::filesystem::path& path) {
  return volume_available_bytes(nearest_existing_ancestor(path)).map_error(io_error_at(path));
}

CoreResult<std::filesystem::path> disk_volume_root(const std::filesystem::path& path) {
  return volume_root(nearest_existing_ancestor(path)).map_error(io_error_at(path));
}

}  // namespace kdx
