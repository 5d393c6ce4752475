/*
 * Implements the file functions on POSIX systems over raw descriptors. Each open goes through
 * open_fd, which adds O_CLOEXEC and retries after EINTR, as the reads and writes do too; errors
 * carry errno in the system category. The sync functions open the path anew, fsync it and close
 * it, so they need no OutputFile still open.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.hpp"
#include "base/file_descriptor.hpp"

namespace kdx {

namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

tl::expected<int, std::error_code> open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(last_error());
  return fd;
}

}  // namespace

void close_fd(int& fd) {
  // A second call finds -1 and closes nothing, so closing twice does no harm.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

tl::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer; what was opened is then checked
  // before anything is read, and a regular file is read blocking as usual.
  auto fd = open_fd(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return tl::unexpected(fd.error());
  // From here the InputFile owns the descriptor, so each early return below drops and closes it.
  InputFile file(*fd);
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return tl::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return tl::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return tl::unexpected(not_regular_file_error());
  const int flags = ::fcntl(*fd, F_GETFL);
  if (flags < 0 || ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return tl::unexpected(last_error());
  return file;
}

tl::expected<std::size_t, std::error_code> InputFile::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // 0 means end of file; a short count is returned as it is, with no retry for the rest.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return tl::unexpected(last_error());
  }
}

tl::expected<void, std::error_code> InputFile::read_exact_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(last_error());
    // Zero bytes means the file ended before the buffer filled: 10 bytes asked at offset 95 of a
    // 100-byte file read 5, then 0, and the call fails with io_error.
    if (n == 0) return tl::unexpected(std::make_error_code(std::errc::io_error));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<std::uint64_t, std::error_code> InputFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return tl::unexpected(last_error());
  return static_cast<std::uint64_t>(st.st_size);
}

tl::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
  // Mode 0644 is further narrowed by the process umask; an existing file is truncated to zero
  // length.
  return open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0644).map([](int fd) { return OutputFile(fd); });
}

tl::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
  // With O_CREAT, O_EXCL fails with file_exists when anything, even a dangling link, already
  // stands at path.
  return open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0644).map([](int fd) { return OutputFile(fd); });
}

tl::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(last_error());
    done += static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<void, std::error_code> OutputFile::start_flush() {
  // Offset 0 with length 0 covers the whole file; SYNC_FILE_RANGE_WRITE starts write-back of dirty
  // pages without waiting for it.
  if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return tl::unexpected(last_error());
  return {};
}

tl::expected<void, std::error_code> OutputFile::sync() {
  if (::fsync(fd_) != 0) return tl::unexpected(last_error());
  return {};
}

tl::expected<void, std::error_code> OutputFile::close() {
  // The descriptor is marked closed before close runs, so the destructor or a second close() finds
  // -1 and never closes the number again, even after a failure.
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return tl::unexpected(last_error());
  return {};
}

namespace {

// Opens the path read-only only to fsync it; the fsync error, not the close's, is the one
// reported.
tl::expected<void, std::error_code> sync_opened(const std::filesystem::path& path, int flags) {
  auto fd = open_fd(path, O_RDONLY | flags);
  if (!fd) return tl::unexpected(fd.error());
  int rc = ::fsync(*fd);
  std::error_code ec = rc == 0 ? std::error_code{} : last_error();
  ::close(*fd);
  if (ec) return tl::unexpected(ec);
  return {};
}

}  // namespace

tl::expected<void, std::error_code> sync_file(const std::filesystem::path& path) { return sync_opened(path, 0); }

tl::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  // An empty folder, as parent_path gives for a bare name such as "a.txt", means the current
  // folder.
  return sync_opened(folder.empty() ? std::filesystem::path(".") : folder, O_DIRECTORY);
}

tl::expected<void, std::error_code> sync_parent_folder(const std::filesystem::path& path) {
  return sync_folder(path.parent_path());
}

tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS mean the file system or kernel lacks RENAME_NOREPLACE; any other error, such
  // as EEXIST, is final.
  if (errno != EINVAL && errno != ENOSYS) return tl::unexpected(last_error());
  // File systems without RENAME_NOREPLACE: a hard link fails when the name exists, then drop the old name.
  if (::link(from.c_str(), to.c_str()) != 0) return tl::unexpected(last_error());
  // Between link and unlink both names exist; when unlink fails, both stay in place and its error
  // is returned.
  if (::unlink(from.c_str()) != 0) return tl::unexpected(last_error());
  return {};
}

tl::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(last_error());
  return {};
}

tl::expected<bool, std::error_code> is_link(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return tl::unexpected(last_error());
  return S_ISLNK(st.st_mode);
}

tl::expected<void, std::error_code> remove_file_or_link(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return tl::unexpected(last_error());
  // Under lstat a link to a folder is not S_ISDIR, so it is unlinked as a link.
  if (S_ISDIR(st.st_mode)) return tl::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (::unlink(path.c_str()) != 0) return tl::unexpected(last_error());
  return {};
}

// A file's own permissions do not keep it from being deleted here.
tl::expected<void, std::error_code> remove_own_file(const std::filesystem::path& path) {
  return remove_file_or_link(path);
}

}  // namespace kdx
