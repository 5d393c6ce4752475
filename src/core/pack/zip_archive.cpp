#include "core/pack/zip_archive.hpp"

#include <cerrno>
#include <cstdio>
#include <limits>

#include <fmt/format.h>
#include <zip.h>

#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

// An owned libzip error record.
struct ZipError {
  zip_error_t error;
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
};

// The archive reader's texts, by what went wrong.
CoreError zip_failure(zip_error_t* error) {
  std::string detail = zip_error_strerror(error);
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOENT: return CoreError::zip(std::string(ZIP_NOT_FOUND_TEXT));
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return CoreError::zip("provided password is incorrect");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_OPEN: return CoreError::zip("i/o error");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_OPNOTSUPP: return CoreError::zip("unsupported Zip archive: " + detail);
    default: return CoreError::zip("invalid Zip archive: " + detail);
  }
}

CoreError read_failure(zip_file* file) { return CoreError::io_text(zip_error_strerror(zip_file_get_error(file))); }

// Only a regular file is opened: opening a FIFO would wait for a writer that may never come, and
// a device or a folder is no archive.
CoreResult<void> require_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec) return tl::unexpected(CoreError::io(ec));
  if (std::filesystem::is_directory(status))
    return tl::unexpected(CoreError::io(std::make_error_code(std::errc::is_a_directory)));
  if (!std::filesystem::is_regular_file(status)) return tl::unexpected(CoreError::io_text("not a regular file"));
  return {};
}

// Opens the archive from a standard file handle; `checkcons` compares every local header with
// the central directory.
CoreResult<zip*> open_archive(const std::filesystem::path& path, bool checkcons, int* zip_code) {
  KDX_TRY(require_regular_file(path));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return tl::unexpected(CoreError::io(std::error_code(errno, std::system_category())));
  ZipError error;
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error.error);
  if (source == nullptr) {
    std::fclose(file);
    return tl::unexpected(zip_failure(&error.error));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY | (checkcons ? ZIP_CHECKCONS : 0), &error.error);
  if (archive == nullptr) {
    *zip_code = zip_error_code_zip(&error.error);
    zip_source_free(source);
    return tl::unexpected(zip_failure(&error.error));
  }
  return archive;
}

}  // namespace

ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), size_(other.size_) {}

ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) zip_fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    size_ = other.size_;
  }
  return *this;
}

ZipEntryReader::~ZipEntryReader() {
  if (file_ != nullptr) zip_fclose(file_);
}

CoreResult<std::size_t> ZipEntryReader::read(std::span<std::uint8_t> buffer) {
  zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
  if (n < 0) return tl::unexpected(read_failure(file_));
  return static_cast<std::size_t>(n);
}

CoreResult<void> ZipEntryReader::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  // The entry's own bytes only: a position past its recorded size never reaches a neighbour.
  if (offset > size_ || buffer.size() > size_ - offset)
    return tl::unexpected(CoreError::io_text(
        fmt::format("read of {} bytes at offset {} lies outside the entry's {} bytes", buffer.size(), offset, size_)));
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<zip_int64_t>::max()) ||
      zip_fseek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0)
    return tl::unexpected(read_failure(file_));
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t got = KDX_TRY(read(buffer.subspan(done)));
    if (got == 0) return tl::unexpected(CoreError::io_text("unexpected end of entry data"));
    done += got;
  }
  return {};
}

CoreResult<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  int code = ZIP_ER_OK;
  auto archive = open_archive(path, true, &code);
  // The consistency check refuses two entries of one name outright; open without it so that the
  // entry scan can name the duplicate.
  if (!archive && code == ZIP_ER_EXISTS) archive = open_archive(path, false, &code);
  if (!archive) return tl::unexpected(std::move(archive).error());
  return ZipArchive(*archive);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::size_t ZipArchive::entry_count() const {
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

CoreResult<ZipEntryInfo> ZipArchive::entry(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_STRICT, &st) != 0 || st.name == nullptr)
    return tl::unexpected(zip_failure(zip_get_error(archive_)));
  ZipEntryInfo info;
  info.name = utf8_lossy(st.name);
  info.method = static_cast<std::uint16_t>(st.comp_method);
  info.size = st.size;
  info.encrypted = st.encryption_method != ZIP_EM_NONE;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) != 0)
    return tl::unexpected(zip_failure(zip_get_error(archive_)));
  info.made_by_os = opsys;
  info.external_attributes = attributes;
  return info;
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  std::size_t count = entry_count();
  for (std::size_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(archive_, i, ZIP_FL_ENC_STRICT);
    if (stored != nullptr && utf8_lossy(stored) == name) return i;
  }
  return std::nullopt;
}

CoreResult<ZipEntryReader> ZipArchive::open_entry(std::size_t index) const {
  auto info = KDX_TRY(entry(index));
  if (info.encrypted) return tl::unexpected(CoreError::zip("unsupported Zip archive: Password required to decrypt file"));
  zip_file* file = zip_fopen_index(archive_, index, 0);
  if (file == nullptr) return tl::unexpected(zip_failure(zip_get_error(archive_)));
  return ZipEntryReader(file, info.size);
}

CoreResult<std::uint64_t> stream_zip_entry(ZipEntryReader& entry, std::string_view name, std::uint64_t limit,
                                           const std::function<CoreResult<void>(std::span<const std::uint8_t>)>& sink) {
  std::vector<std::uint8_t> buffer(ZIP_READ_CHUNK);
  std::uint64_t total = 0;
  // The reader stops one byte past the limit, so an entry that lies about its size is caught
  // without reading the rest of it.
  std::uint64_t stop = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  while (total < stop) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stop - total));
    std::size_t got = KDX_TRY(entry.read(std::span(buffer).first(want)));
    if (got == 0) return total;
    total += got;
    if (total > limit) return tl::unexpected(CoreError::size_limit(std::string(name), total, limit));
    KDX_TRY(sink(std::span<const std::uint8_t>(buffer).first(got)));
  }
  return total;
}

CoreResult<std::vector<std::uint8_t>> read_zip_entry_limited(ZipEntryReader& entry, std::string_view name,
                                                             std::uint64_t limit) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({entry.size(), limit, ZIP_READ_CHUNK * 16})));
  KDX_TRY(stream_zip_entry(entry, name, limit, [&](std::span<const std::uint8_t> chunk) -> CoreResult<void> {
    out.insert(out.end(), chunk.begin(), chunk.end());
    return {};
  }));
  return out;
}

}  // namespace kdx
