#include <windows.h>

#include "base/windows_error.hpp"
#include "platform/disk_space.hpp"

namespace kdx {

tl::expected<std::uint64_t, std::error_code> volume_available_bytes(const std::filesystem::path& path) {
  ULARGE_INTEGER available{}, total{}, free{};
  // The first figure honours the caller's disk quota.
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) return tl::unexpected(last_windows_error());
  return static_cast<std::uint64_t>(available.QuadPart);
}

tl::expected<std::filesystem::path, std::error_code> volume_root(const std::filesystem::path& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return tl::unexpected(ec);
  // The volume path of a name is worked out from its text alone; a path that is not there has none.
  if (::GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES) return tl::unexpected(last_windows_error());
  wchar_t root[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(absolute.c_str(), root, MAX_PATH + 1)) return tl::unexpected(last_windows_error());
  return std::filesystem::path(root);
}

}  // namespace kdx
