#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.hpp"
#include "core/error.hpp"
#include "core/pack/zip_directory.hpp"

struct zip;

namespace kdx {

// Reads of archive data go through buffers of this size.
inline constexpr std::size_t ZIP_READ_CHUNK = 65536;
// Entries of at least this size are streamed with the reads running ahead on a second thread.
inline constexpr std::uint64_t READ_AHEAD_FROM = 1024 * 1024;

inline constexpr std::uint16_t ZIP_METHOD_STORE = 0;
inline constexpr std::uint8_t ZIP_MADE_BY_UNIX = 3;

// The facts of one archive entry as its central directory records them.
struct ZipEntryInfo {
  // UTF-8 when the entry's language-encoding flag is set, else decoded from CP437. A name stored
  // with a NUL byte keeps it (read as UTF-8), so the path rules see the name other tools show.
  std::string name;
  std::uint16_t method = 0;
  std::uint64_t size = 0;  // recorded uncompressed size
  std::uint32_t external_attributes = 0;
  std::uint8_t made_by_os = 0;  // upper byte of version-made-by
  bool encrypted = false;

  bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// The data of one opened stored entry, read raw from the archive file (nothing is decoded).
// Sequential reads check the CRC-32 when they reach the end; `read_at` gives random access and
// never reaches past the entry's recorded size. It reads through the archive's own file handle,
// which it shares, so it may outlive the archive.
class ZipEntryReader {
 public:
  std::uint64_t size() const { return size_; }
  // Reads up to buffer.size() bytes; 0 at the end of the data. Read and CRC failures are Io.
  CoreResult<std::size_t> read(std::span<std::uint8_t> buffer);
  // Reads exactly buffer.size() bytes at `offset` inside the entry's data.
  CoreResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);

 private:
  friend class ZipArchive;
  ZipEntryReader(std::shared_ptr<InputFile> file, std::uint64_t data_offset, std::uint64_t size, std::uint32_t crc)
      : file_(std::move(file)), data_offset_(data_offset), size_(size), expected_crc_(crc) {}
  std::shared_ptr<InputFile> file_;
  std::uint64_t data_offset_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint32_t expected_crc_ = 0;
  std::uint32_t crc_ = 0;
};

// A zip archive opened read-only by its central directory, local headers checked against it.
class ZipArchive {
 public:
  // Io when the file cannot be opened, Zip when it is not a readable zip archive.
  static CoreResult<ZipArchive> open(const std::filesystem::path& path);
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entry_count() const { return directory_.size(); }
  CoreResult<ZipEntryInfo> entry(std::size_t index) const;
  // The first entry whose name equals `name` byte for byte.
  std::optional<std::size_t> find(std::string_view name) const;
  // Where the entry's data begins, from its local header; Zip when it cannot be found.
  CoreResult<std::uint64_t> data_offset(std::size_t index) const;
  // Opens a stored entry's data, taking its method and encryption from the central directory
  // first: a compressed entry is DisallowedCompression, an encrypted one Zip.
  CoreResult<ZipEntryReader> open_entry(std::size_t index) const;

 private:
  ZipArchive(zip* archive, std::shared_ptr<InputFile> file, std::uint64_t file_size,
             std::vector<ZipDirectoryEntry> directory);
  std::string name_of(std::size_t index) const;
  zip* archive_ = nullptr;
  std::shared_ptr<InputFile> file_;
  std::uint64_t file_size_ = 0;
  std::vector<ZipDirectoryEntry> directory_;
};

// Reads a whole entry through a reader that stops one byte past `limit`; more than `limit`
// bytes is SizeLimit carrying `name`, the count read and the limit.
CoreResult<std::vector<std::uint8_t>> read_zip_entry_limited(ZipEntryReader& entry, std::string_view name,
                                                             std::uint64_t limit);

// Streams an entry to `sink` piece by piece, stopping one byte past `limit` (SizeLimit). A large
// entry is read ahead on a second thread, so reading and checking its CRC overlap the sink's work.
// Returns the number of bytes streamed.
CoreResult<std::uint64_t> stream_zip_entry(ZipEntryReader& entry, std::string_view name, std::uint64_t limit,
                                           const std::function<CoreResult<void>(std::span<const std::uint8_t>)>& sink);

// The reader's texts for a missing entry and an entry it cannot open.
inline constexpr std::string_view ZIP_NOT_FOUND_TEXT = "specified file not found in archive";

}  // namespace kdx
