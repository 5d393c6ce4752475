/*
 * Answers space and mount-point questions through stat and statvfs, retrying statvfs when a signal
 * interrupts it.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/disk_space.hpp"

namespace kdx {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

tl::expected<dev_t, std::error_code> device_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return tl::unexpected(last_error());
  return st.st_dev;
}

}  // namespace

tl::expected<std::uint64_t, std::error_code> volume_available_bytes(const std::filesystem::path& path) {
  struct statvfs st {};
  int rc;
  do {
    rc = ::statvfs(path.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return tl::unexpected(last_error());
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000 bytes.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

tl::expected<std::filesystem::path, std::error_code> volume_root(const std::filesystem::path& path) {
  std::error_code ec;
  // Resolving links first makes the climb below follow real parent folders, not a link's own name.
  auto current = std::filesystem::canonical(path, ec);
  if (ec) return tl::unexpected(ec);
  auto device = device_of(current);
  if (!device) return tl::unexpected(device.error());
  // Climb while the parent lies on the same device: the last folder on it is the mount point.
  while (current.has_relative_path()) {
    auto parent = current.parent_path();
    auto parent_device = device_of(parent);
    // A parent that cannot be examined also ends the climb, leaving the last folder reached as the
    // answer; the root has no relative path, so the climb stops there too.
    if (!parent_device || *parent_device != *device) break;
    current = std::move(parent);
  }
  return current;
}

}  // namespace kdx
