#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "base/file.hpp"
#include "base/file_descriptor.hpp"
#include "base/windows_error.hpp"

// Files are opened by their UTF-16 names, in binary, shared for reading, writing and deleting as
// POSIX files are (a file open here may still be renamed or removed by the journal). The handle
// is kept as a C runtime descriptor, which closes it when it is closed.

namespace kdx {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take at most 4 GiB a call.
constexpr std::size_t kMaxPiece = 1u << 30;

tl::expected<HANDLE, std::error_code> open_handle(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return tl::unexpected(last_windows_error());
  return handle;
}

tl::expected<int, std::error_code> descriptor_of(HANDLE handle, int flags) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return tl::unexpected(std::make_error_code(std::errc::too_many_files_open));
  }
  return fd;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool is_folder(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

tl::expected<OutputFile, std::error_code> create_with(const std::filesystem::path& path, DWORD disposition,
                                                      OutputFile (*make)(int)) {
  auto handle = open_handle(path, GENERIC_WRITE, disposition);
  if (!handle) return tl::unexpected(handle.error());
  auto fd = descriptor_of(*handle, _O_WRONLY);
  if (!fd) return tl::unexpected(fd.error());
  return make(*fd);
}

tl::expected<void, std::error_code> flush_handle(HANDLE handle) {
  if (!::FlushFileBuffers(handle)) return tl::unexpected(last_windows_error());
  return {};
}

}  // namespace

void close_fd(int& fd) {
  if (fd >= 0) ::_close(fd);
  fd = -1;
}

tl::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
  auto handle = open_handle(path, GENERIC_READ, OPEN_EXISTING);
  if (!handle) {
    // Windows refuses to open a folder as a file with "access denied".
    if (is_folder(path)) return tl::unexpected(std::make_error_code(std::errc::is_a_directory));
    return tl::unexpected(handle.error());
  }
  // A device (CON, NUL, COM1 and their kin under any folder) or a pipe is no file to read whole.
  if (::GetFileType(*handle) != FILE_TYPE_DISK) {
    ::CloseHandle(*handle);
    return tl::unexpected(not_regular_file_error());
  }
  auto fd = descriptor_of(*handle, _O_RDONLY);
  if (!fd) return tl::unexpected(fd.error());
  return InputFile(*fd);
}

tl::expected<std::size_t, std::error_code> InputFile::read(std::span<std::uint8_t> buffer) {
  DWORD done = 0;
  auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxPiece));
  if (!::ReadFile(handle_of(fd_), buffer.data(), wanted, &done, nullptr)) return tl::unexpected(last_windows_error());
  return static_cast<std::size_t>(done);
}

tl::expected<void, std::error_code> InputFile::read_exact_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  HANDLE handle = handle_of(fd_);
  // A read at an offset moves the file position on Windows; it is put back, as a positional read
  // leaves it on POSIX.
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return tl::unexpected(last_windows_error());
  std::error_code error;
  std::size_t done = 0;
  while (!error && done < buffer.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    auto wanted = static_cast<DWORD>(std::min(buffer.size() - done, kMaxPiece));
    if (!::ReadFile(handle, buffer.data() + done, wanted, &n, &place))
      error = ::GetLastError() == ERROR_HANDLE_EOF ? std::make_error_code(std::errc::io_error) : last_windows_error();
    else if (n == 0)
      error = std::make_error_code(std::errc::io_error);
    done += n;
  }
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (error) return tl::unexpected(error);
  return {};
}

tl::expected<std::uint64_t, std::error_code> InputFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(fd_), &size)) return tl::unexpected(last_windows_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

tl::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
  return create_with(path, CREATE_ALWAYS, [](int fd) { return OutputFile(fd); });
}

tl::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
  return create_with(path, CREATE_NEW, [](int fd) { return OutputFile(fd); });
}

tl::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
  HANDLE handle = handle_of(fd_);
  while (!bytes.empty()) {
    DWORD n = 0;
    auto wanted = static_cast<DWORD>(std::min(bytes.size(), kMaxPiece));
    if (!::WriteFile(handle, bytes.data(), wanted, &n, nullptr)) return tl::unexpected(last_windows_error());
    bytes = bytes.subspan(n);
  }
  return {};
}

// Windows has no call that starts write-back without waiting for it; sync() does all of it.
tl::expected<void, std::error_code> OutputFile::start_flush() { return {}; }

tl::expected<void, std::error_code> OutputFile::sync() { return flush_handle(handle_of(fd_)); }

tl::expected<void, std::error_code> OutputFile::close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::_close(fd) != 0) return tl::unexpected(std::make_error_code(std::errc::io_error));
  return {};
}

tl::expected<void, std::error_code> sync_file(const std::filesystem::path& path) {
  // FlushFileBuffers needs a handle with write access.
  auto handle = open_handle(path, GENERIC_WRITE, OPEN_EXISTING);
  if (!handle) return tl::unexpected(handle.error());
  auto flushed = flush_handle(*handle);
  ::CloseHandle(*handle);
  return flushed;
}

tl::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  const std::filesystem::path target = folder.empty() ? std::filesystem::path(L".") : folder;
  auto handle = open_handle(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!handle) {
    // Without the right to write to the folder's own record, the folder can still be seen.
    if (handle.error() == std::errc::permission_denied && is_folder(target)) return {};
    return tl::unexpected(handle.error());
  }
  std::error_code error;
  if (!::FlushFileBuffers(*handle)) {
    DWORD code = ::GetLastError();
    // File systems and rights that do not flush folders: their entries ride on the metadata
    // journal and the write-through renames.
    if (code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_FUNCTION && code != ERROR_NOT_SUPPORTED)
      error = windows_error(code);
  }
  ::CloseHandle(*handle);
  if (error) return tl::unexpected(error);
  return {};
}

tl::expected<void, std::error_code> sync_parent_folder(const std::filesystem::path& path) {
  return sync_folder(path.parent_path());
}

tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return tl::unexpected(last_windows_error());
  return {};
}

tl::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return tl::unexpected(last_windows_error());
  return {};
}

namespace {

// The reparse tag of `path` itself, from its folder's entry: the file is not opened, so a
// placeholder of cloud storage is not fetched for it.
tl::expected<std::uint32_t, std::error_code> reparse_tag(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return tl::unexpected(last_windows_error());
  ::FindClose(search);
  return found.dwReserved0;
}

tl::expected<DWORD, std::error_code> attributes_of(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return tl::unexpected(last_windows_error());
  return attributes;
}

// is_link for an entry whose attributes (those of the entry itself) are known.
tl::expected<bool, std::error_code> is_link_with(const std::filesystem::path& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  auto tag = reparse_tag(path);
  if (!tag) return tl::unexpected(tag.error());
  return reparse_tag_is_link(*tag);
}

}  // namespace

tl::expected<bool, std::error_code> is_link(const std::filesystem::path& path) {
  auto attributes = attributes_of(path);
  if (!attributes) return tl::unexpected(attributes.error());
  return is_link_with(path, *attributes);
}

tl::expected<void, std::error_code> remove_file_or_link(const std::filesystem::path& path) {
  auto attributes = attributes_of(path);
  if (!attributes) return tl::unexpected(attributes.error());
  // A file, or a link to a file: DeleteFileW removes the link itself.
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (!::DeleteFileW(path.c_str())) return tl::unexpected(last_windows_error());
    return {};
  }
  auto link = is_link_with(path, *attributes);
  if (!link) return tl::unexpected(link.error());
  if (!*link) return tl::unexpected(std::make_error_code(std::errc::is_a_directory));
  // A link to a folder or a junction: RemoveDirectoryW removes the link, whatever its target holds.
  if (!::RemoveDirectoryW(path.c_str())) return tl::unexpected(last_windows_error());
  return {};
}

tl::expected<void, std::error_code> remove_own_file(const std::filesystem::path& path) {
  auto removed = remove_file_or_link(path);
  if (removed || removed.error() != std::errc::permission_denied) return removed;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  constexpr DWORD kNotPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & kNotPlainFile) != 0)
    return removed;
  const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (!::SetFileAttributesW(path.c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable)) return removed;
  if (::DeleteFileW(path.c_str())) return {};
  auto error = last_windows_error();
  ::SetFileAttributesW(path.c_str(), attributes);  // a file that stays keeps its mark
  return tl::unexpected(error);
}

}  // namespace kdx
