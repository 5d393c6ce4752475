#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.hpp"

namespace kdx {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

tl::expected<FileLock, std::error_code> FileLock::try_lock(const std::filesystem::path& path) {
  int fd;
  do {
    // Close-on-exec: a program this one starts must not keep the lock alive after it ends. A link
    // standing at the name is refused rather than followed.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(last_error());
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    auto error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again) : last_error();
    ::close(fd);
    return tl::unexpected(error);
  }
  return FileLock(fd);
}

}  // namespace kdx
