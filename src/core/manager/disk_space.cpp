#include "core/manager/disk_space.hpp"

#include "core/manager/metadata.hpp"
#include "platform/disk_space.hpp"

namespace kdx {

CoreResult<std::uint64_t> free_disk_space(const std::filesystem::path& path) {
  auto current = path;
  for (;;) {
    auto parent = current.parent_path();
    if (metadata_readable(current) || parent.empty() || parent == current) break;
    current = parent;
  }
  return volume_available_bytes(current).map_error([](const std::error_code& ec) { return CoreError::io(ec); });
}

}  // namespace kdx
