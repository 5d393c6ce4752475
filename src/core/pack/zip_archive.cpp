/*
 * Opens a zip archive read-only through libzip and serves its stored entries as raw byte ranges of
 * the same file. ZipArchive::open gives libzip a function source over one shared InputFile, parses
 * the central directory a second time with read_zip_directory, and refuses the archive unless both
 * views agree entry by entry. Entries are described from libzip's stat and attributes. open_entry
 * takes sizes, CRC and data offset from the raw directory and local header and passes them to a
 * ZipEntryReader, which stream_zip_entry and read_zip_entry_limited read through under a byte
 * limit.
 */
#include "core/pack/zip_archive.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <libdeflate.h>
#include <zip.h>

#include "base/file_in_use.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/pack/read_ahead.hpp"

namespace kdx {

namespace {

// An owned libzip error record.
struct ZipError {
  // The record libzip fills on failure; init and fini bracket its lifetime, and copying is deleted
  // so it is finished only once.
  zip_error_t error;
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
};

// The archive reader's texts, by what went wrong.
CoreError zip_failure(zip_error_t* error) {
  // libzip's own text is kept only for the unsupported and invalid cases; every other code gets a
  // fixed text.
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

// libzip reads the archive through this source, so the archive and the raw reads of its entries
// share one file handle: a file swapped while the pack is verified is never read.
struct FileSource {
  // Not owned: the ZipArchive's shared_ptr keeps the file alive, and its destructor discards
  // libzip before that pointer is released.
  InputFile* file = nullptr;
  std::uint64_t size = 0;
  // libzip's single read position: OPEN resets it, READ advances it and SEEK sets it.
  std::uint64_t position = 0;
  // Where this source stores its failure for libzip to fetch through ZIP_SOURCE_ERROR.
  zip_error_t error;
  std::error_code read_error;  // the system's reason for the last read that failed
};

// The libzip source callback: it serves reads at the tracked position from the shared file and
// answers stat, seek and tell from the size given at open.
zip_int64_t read_file_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<FileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: source.position = 0; return 0;
    case ZIP_SOURCE_READ: {
      // Capped at the bytes left, so a read at the end returns 0, which libzip takes as end of
      // data. Example: with size 100, position 90 and length 64, 10 bytes are read.
      const std::uint64_t n = std::min<std::uint64_t>(length, source.size - source.position);
      std::span<std::uint8_t> into(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(n));
      if (auto read = source.file->read_exact_at(source.position, into); !read) {
        // Kept apart from the libzip code so that open_archive can tell a blocked file from other
        // read failures.
        source.read_error = read.error();
        zip_error_set(&source.error, ZIP_ER_READ, EIO);
        return -1;
      }
      source.position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source.size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source.error, data, length);
    // FREE is the last command libzip sends; the source owns its state from creation on, so it
    // finishes the error and deletes itself here.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source.error);
      delete &source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      // libzip computes the target from the seek request; a target it rejects leaves the position
      // unchanged.
      const zip_int64_t at = zip_source_seek_compute_offset(source.position, source.size, data, length, &source.error);
      if (at < 0) return -1;
      source.position = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(source.position);
    case ZIP_SOURCE_SUPPORTS:
      // Lists exactly the commands handled above; any other command that reaches the default fails
      // as unsupported.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// Opens the archive over `file`; `checkcons` compares every local header with the central directory.
CoreResult<zip*> open_archive(InputFile& file, std::uint64_t size, bool checkcons, int* zip_code) {
  // `zip_code` is written only when the open fails.
  ZipError error;
  auto* state = new FileSource{&file, size, 0, {}};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function_create(read_file_source, state, &error.error);
  // Creation failed, so libzip never took the state, and it is released here by hand.
  if (source == nullptr) {
    zip_error_fini(&state->error);
    delete state;
    return tl::unexpected(zip_failure(&error.error));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY | (checkcons ? ZIP_CHECKCONS : 0), &error.error);
  if (archive == nullptr) {
    *zip_code = zip_error_code_zip(&error.error);
    // A read that another program blocks says so; libzip would call it an i/o error of the archive.
    const std::error_code read_error = state->read_error;
    // The read error was copied first because freeing the source deletes its state.
    zip_source_free(source);
    if (is_file_in_use(read_error)) return tl::unexpected(CoreError::pack_in_use(read_error));
    return tl::unexpected(zip_failure(&error.error));
  }
  return archive;
}

// The central directory as libzip read it must be the one read from the raw bytes, entry by entry.
bool directories_agree(zip* archive, const std::vector<ZipDirectoryEntry>& directory) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // A negative count is libzip's failure and fails the comparison as well.
  if (count < 0 || static_cast<std::uint64_t>(count) != directory.size()) return false;
  for (std::size_t i = 0; i < directory.size(); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Names are not compared here; only compressed size, size, CRC and method must match the raw
    // entry at the same index.
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0) return false;
    const ZipDirectoryEntry& raw = directory[i];
    if (st.comp_size != raw.compressed_size || st.size != raw.size || st.crc != raw.crc || st.comp_method != raw.method)
      return false;
  }
  return true;
}

// Maps file read failures to the pack's io error, keeping the system's reason.
CoreError io_failure(const std::error_code& ec) { return CoreError::pack_io(ec); }

}  // namespace

// Reads sequentially from position_, never past size_, and feeds every byte it reads into a
// running CRC-32.
CoreResult<std::size_t> ZipEntryReader::read(std::span<std::uint8_t> buffer) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - position_));
  if (n == 0) return 0;
  KDX_TRY(file_->read_exact_at(data_offset_ + position_, buffer.first(n)).map_error(io_failure));
  crc_ = libdeflate_crc32(crc_, buffer.data(), n);
  position_ += n;
  // The CRC is compared only when the last byte arrives. A reader stopped early never compares it,
  // and reads after the end return 0 without checking it again.
  if (position_ == size_ && crc_ != expected_crc_) return tl::unexpected(CoreError::pack_data_io("CRC error"));
  return n;
}

// The offset is checked first and then the length against what remains, so their sum never
// overflows. Example: size 100, offset 90 and 20 bytes is refused, since 20 is more than 10.
CoreResult<void> ZipEntryReader::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  // The entry's own bytes only: a position past its recorded size never reaches a neighbour.
  if (offset > size_ || buffer.size() > size_ - offset)
    return tl::unexpected(CoreError::pack_data_io(
        fmt::format("read of {} bytes at offset {} lies outside the entry's {} bytes", buffer.size(), offset, size_)));
  // Moves neither the sequential position nor the running CRC.
  return file_->read_exact_at(data_offset_ + offset, buffer).map_error(io_failure);
}

ZipArchive::ZipArchive(zip* archive, std::shared_ptr<InputFile> file, std::uint64_t file_size,
                       std::vector<ZipDirectoryEntry> directory)
    : archive_(archive), file_(std::move(file)), file_size_(file_size), directory_(std::move(directory)) {}

CoreResult<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  // Only a regular file opens: a FIFO, a device or a folder is no archive.
  auto file = std::make_shared<InputFile>(KDX_TRY(InputFile::open(path).map_error(io_failure)));
  // This size bounds every later record read and every seek by libzip.
  const std::uint64_t size = KDX_TRY(file->size().map_error(io_failure));
  int code = ZIP_ER_OK;
  auto archive = open_archive(*file, size, true, &code);
  // The consistency check refuses two entries of one name outright; open without it so that the
  // entry scan can name the duplicate.
  if (!archive && code == ZIP_ER_EXISTS) archive = open_archive(*file, size, false, &code);
  if (!archive) return tl::unexpected(std::move(archive).error());
  // The handle is wrapped before the raw directory is read, so an early return below still
  // discards it.
  ZipArchive opened(*archive, file, size, {});
  // A second, independent parse of the central directory, taken from the raw bytes.
  opened.directory_ = KDX_TRY(read_zip_directory(*file, size));
  if (!directories_agree(*archive, opened.directory_))
    return tl::unexpected(CoreError::zip("invalid Zip archive: Zip archive inconsistent"));
  return opened;
}

// The moved-from archive keeps a null handle, so its destructor discards nothing.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      file_(std::move(other.file_)),
      file_size_(other.file_size_),
      directory_(std::move(other.directory_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    // The handle held until now is discarded first, so it is not leaked.
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    file_ = std::move(other.file_);
    file_size_ = other.file_size_;
    directory_ = std::move(other.directory_);
  }
  return *this;
}

// Runs before the members are destroyed, so libzip frees its source while file_ still holds the
// file.
ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::string ZipArchive::name_of(std::size_t index) const {
  const std::string& raw = directory_[index].raw_name;
  // libzip hands out a space where the stored name has a NUL byte; such a name is taken as stored.
  if (raw.find('\0') != std::string::npos) return utf8_lossy(raw);
  const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_STRICT);
  // A null name from libzip becomes an empty string.
  return name == nullptr ? std::string() : utf8_lossy(name);
}

CoreResult<ZipEntryInfo> ZipArchive::entry(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // The index is checked against the raw directory first, so libzip is never asked about an entry
  // that the raw parse lacks.
  if (index >= directory_.size() || zip_stat_index(archive_, index, ZIP_FL_ENC_STRICT, &st) != 0 || st.name == nullptr)
    return tl::unexpected(zip_failure(zip_get_error(archive_)));
  ZipEntryInfo info;
  info.name = name_of(index);
  info.method = static_cast<std::uint16_t>(st.comp_method);
  info.size = st.size;
  // Any encryption method at all counts; open_entry refuses such entries.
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
  // A linear scan in directory order that decodes each name it compares.
  for (std::size_t i = 0; i < directory_.size(); ++i)
    if (name_of(i) == name) return i;
  return std::nullopt;
}

CoreResult<std::uint64_t> ZipArchive::data_offset(std::size_t index) const {
  // Reads the local header on every call; the offset is not cached.
  if (index >= directory_.size()) return tl::unexpected(CoreError::zip(std::string(ZIP_NOT_FOUND_TEXT)));
  return zip_entry_data_offset(*file_, file_size_, directory_[index]);
}

CoreResult<ZipEntryReader> ZipArchive::open_entry(std::size_t index) const {
  ZipEntryInfo info = KDX_TRY(entry(index));
  // Method and encryption come from libzip's stat and sizes and CRC from the raw directory, which
  // directories_agree has already matched.
  if (info.method != ZIP_METHOD_STORE) return tl::unexpected(CoreError::disallowed_compression(info.name));
  if (info.encrypted) return tl::unexpected(CoreError::zip("unsupported Zip archive: Password required to decrypt file"));
  const ZipDirectoryEntry& raw = directory_[index];
  // A stored entry's data is kept as it is, so its compressed and uncompressed sizes must be
  // equal.
  if (raw.compressed_size != raw.size)
    return tl::unexpected(CoreError::zip("invalid Zip archive: Zip archive inconsistent"));
  const std::uint64_t data = KDX_TRY(data_offset(index));
  return ZipEntryReader(file_, data, raw.size, raw.crc);
}

CoreResult<std::uint64_t> stream_zip_entry(ZipEntryReader& entry, std::string_view name, std::uint64_t limit,
                                           const std::function<CoreResult<void>(std::span<const std::uint8_t>)>& sink) {
  // The reader stops one byte past the limit, so an entry that lies about its size is caught
  // without reading the rest of it.
  const std::uint64_t stop = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  // Read-ahead is chosen by the recorded size. The pieces end at `stop` bytes, so with limit 4096
  // at most 4097 bytes arrive, and the 4097th triggers SizeLimit below.
  ReadAhead pieces([&entry](std::span<std::uint8_t> buffer) { return entry.read(buffer); }, stop,
                   entry.size() >= READ_AHEAD_FROM);
  std::uint64_t total = 0;
  while (true) {
    const auto piece = KDX_TRY(pieces.next());
    // An empty piece ends the stream; the total is the count of bytes the sink received.
    if (piece.empty()) return total;
    total += piece.size();
    // Checked before the sink sees the piece, so the sink never receives bytes past the limit.
    if (total > limit) return tl::unexpected(CoreError::size_limit(std::string(name), total, limit));
    KDX_TRY(sink(piece));
  }
}

CoreResult<std::vector<std::uint8_t>> read_zip_entry_limited(ZipEntryReader& entry, std::string_view name,
                                                             std::uint64_t limit) {
  std::vector<std::uint8_t> out;
  // The reservation is capped by the recorded size, the limit and 16 chunks (1 MiB), so a large
  // recorded size reserves no more than that up front; the vector grows as data arrives.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({entry.size(), limit, ZIP_READ_CHUNK * 16})));
  KDX_TRY(stream_zip_entry(entry, name, limit, [&](std::span<const std::uint8_t> chunk) -> CoreResult<void> {
    out.insert(out.end(), chunk.begin(), chunk.end());
    return {};
  }));
  return out;
}

}  // namespace kdx
