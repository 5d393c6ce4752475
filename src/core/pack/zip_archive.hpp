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

#include "core/error.hpp"

struct zip;
struct zip_file;

namespace kdx {

// Reads of archive data go through buffers of this size.
inline constexpr std::size_t ZIP_READ_CHUNK = 65536;

inline constexpr std::uint16_t ZIP_METHOD_STORE = 0;
inline constexpr std::uint8_t ZIP_MADE_BY_UNIX = 3;

// The facts of one archive entry as its central directory records them.
struct ZipEntryInfo {
  std::string name;  // UTF-8 when the entry's language-encoding flag is set, else decoded from CP437
  std::uint16_t method = 0;
  std::uint64_t size = 0;  // recorded uncompressed size
  std::uint32_t external_attributes = 0;
  std::uint8_t made_by_os = 0;  // upper byte of version-made-by
  bool encrypted = false;

  bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// The data of one opened entry. Sequential reads check the CRC-32 when they reach the end;
// `read_at` gives random access inside a stored entry and never reaches past its recorded size.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  std::uint64_t size() const { return size_; }
  // Reads up to buffer.size() bytes; 0 at the end of the data. Read and CRC failures are Io.
  CoreResult<std::size_t> read(std::span<std::uint8_t> buffer);
  // Reads exactly buffer.size() bytes at `offset` inside the entry's data.
  CoreResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);

 private:
  friend class ZipArchive;
  ZipEntryReader(zip_file* file, std::uint64_t size) : file_(file), size_(size) {}
  zip_file* file_ = nullptr;
  std::uint64_t size_ = 0;
};

// A zip archive opened read-only by its central directory, local headers checked against it.
class ZipArchive {
 public:
  // Io when the file cannot be opened, Zip when it is not a readable zip archive.
  static CoreResult<ZipArchive> open(const std::filesystem::path& path);
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entry_count() const;
  CoreResult<ZipEntryInfo> entry(std::size_t index) const;
  // The first entry whose decoded name equals `name` byte for byte.
  std::optional<std::size_t> find(std::string_view name) const;
  // Opens the entry's data (reading its local header); Zip on failure, encrypted entries included.
  CoreResult<ZipEntryReader> open_entry(std::size_t index) const;

 private:
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  zip* archive_ = nullptr;
};

// Reads a whole entry through a reader that stops one byte past `limit`; more than `limit`
// bytes is SizeLimit carrying `name`, the count read and the limit.
CoreResult<std::vector<std::uint8_t>> read_zip_entry_limited(ZipEntryReader& entry, std::string_view name,
                                                             std::uint64_t limit);

// Streams an entry in reads of up to 64 KiB to `sink`, stopping one byte past `limit` (SizeLimit).
// Returns the number of bytes streamed.
CoreResult<std::uint64_t> stream_zip_entry(ZipEntryReader& entry, std::string_view name, std::uint64_t limit,
                                           const std::function<CoreResult<void>(std::span<const std::uint8_t>)>& sink);

// The reader's texts for a missing entry and an entry it cannot open.
inline constexpr std::string_view ZIP_NOT_FOUND_TEXT = "specified file not found in archive";

}  // namespace kdx
