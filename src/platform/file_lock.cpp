#include "platform/file_lock.hpp"

#include "base/file_descriptor.hpp"

namespace kdx {

// Closing the lock's descriptor (the last one open on the file) drops the lock on every system.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() { close_fd(fd_); }

}  // namespace kdx
