#pragma once

#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace kdx {

// An exclusive lock between processes, taken on one file and held while the object lives. The
// system drops it when the process ends in any way, so a crash or a kill never leaves it behind.
// The file itself stays: deleting it could let two processes lock two different files of one name.
class FileLock {
 public:
  // Creates the file when it is missing and takes the lock without waiting. A lock held by another
  // process (or by another FileLock of this one) fails with errc::resource_unavailable_try_again.
  static tl::expected<FileLock, std::error_code> try_lock(const std::filesystem::path& path);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kdx
