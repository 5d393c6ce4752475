#include "base/file.hpp"
#include "base/file_descriptor.hpp"

#include <algorithm>

namespace kdx {

namespace {

// Reads a whole regular file into `Buffer` (a byte or character container), at most `max_bytes`.
template <typename Buffer>
tl::expected<Buffer, std::error_code> read_limited(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto file = InputFile::open(path);
  if (!file) return tl::unexpected(file.error());
  Buffer content;
  // One allocation for a file that keeps its size while it is read.
  if (auto size = file->size()) content.reserve(static_cast<std::size_t>(std::min(*size, max_bytes)));
  std::uint8_t buffer[16384];
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return tl::unexpected(n.error());
    if (*n == 0) return content;
    // The file may grow while it is read: the limit holds for the bytes actually read.
    if (content.size() + *n > max_bytes) return tl::unexpected(std::make_error_code(std::errc::file_too_large));
    content.insert(content.end(), buffer, buffer + *n);
  }
}

class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "kdx.file_kind"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code not_regular_file_error() {
  static const FileKindCategory category;
  return {1, category};
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}
InputFile::~InputFile() { close_fd(fd_); }

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}
OutputFile::~OutputFile() { close_fd(fd_); }

bool reparse_tag_is_link(std::uint32_t tag) {
  // The name-surrogate bit of a reparse tag.
  constexpr std::uint32_t kNameSurrogate = 0x20000000;
  return tag == 0 || (tag & kNameSurrogate) != 0;
}

tl::expected<void, std::error_code> remove_tree(const std::filesystem::path& path) {
  // Entries still to delete, depth first; a folder whose entries are listed behind it goes once
  // they are gone.
  struct Pending {
    std::filesystem::path path;
    bool listed = false;
  };
  std::vector<Pending> pending{{path}};
  while (!pending.empty()) {
    std::error_code ec;
    if (pending.back().listed) {
      std::filesystem::remove(pending.back().path, ec);
      if (ec) return tl::unexpected(ec);
      pending.pop_back();
      continue;
    }
    const std::filesystem::path entry = pending.back().path;
    auto removed = remove_file_or_link(entry);
    if (removed || removed.error() == std::errc::no_such_file_or_directory) {
      pending.pop_back();
      continue;
    }
    if (removed.error() != std::errc::is_a_directory) return tl::unexpected(removed.error());
    // A folder that is not a link: its own entries are listed, never those a link leads to.
    pending.back().listed = true;
    for (std::filesystem::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec))
      pending.push_back({it->path()});
    if (ec) return tl::unexpected(ec);
  }
  return {};
}

tl::expected<std::string, std::error_code> read_file_limited(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_limited<std::string>(path, max_bytes);
}

tl::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes_limited(const std::filesystem::path& path,
                                                                                 std::uint64_t max_bytes) {
  return read_limited<std::vector<std::uint8_t>>(path, max_bytes);
}

}  // namespace kdx
