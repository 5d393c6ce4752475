#include <sys/statvfs.h>

#include <cerrno>

#include "platform/disk_space.hpp"

namespace kdx {

tl::expected<std::uint64_t, std::error_code> volume_available_bytes(const std::filesystem::path& path) {
  struct statvfs st {};
  int rc;
  do {
    rc = ::statvfs(path.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return tl::unexpected(std::error_code(errno, std::system_category()));
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace kdx
