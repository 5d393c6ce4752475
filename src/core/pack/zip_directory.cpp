/*
 * Parses a zip archive's central directory from the raw file bytes, apart from libzip.
 * read_zip_directory reads the file's tail and finds the last end record whose comment ends the
 * file. It follows a ZIP64 locator placed just before that record, then reads and decodes the
 * whole directory, applying ZIP64 extra fields. zip_entry_data_offset reads one entry's local
 * header to find where its data begins. Each range is checked against the file size before it is
 * read, and a truncated record fails as invalid.
 */
#include "core/pack/zip_directory.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/cursor.hpp"
#include "base/endian.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
// Fixed parts of each record in bytes, before any variable-length name, extra field or comment.
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_SIZE = 56;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t MAX_COMMENT = 65535;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
// A 32-bit size or offset holding this value means the real value is in the ZIP64 extra field.
constexpr std::uint32_t IN_ZIP64_EXTRA = 0xFFFFFFFF;

tl::unexpected<CoreError> invalid(std::string_view what) {
  return tl::unexpected(CoreError::zip(fmt::format("invalid Zip archive: {}", what)));
}

// Turns a cursor's short read into an invalid-archive error that names the truncated record.
template <typename T>
CoreResult<T> field(tl::expected<T, ShortRead> read, std::string_view record) {
  return read.map_error(
      [&](const ShortRead&) { return CoreError::zip(fmt::format("invalid Zip archive: truncated {}", record)); });
}

CoreResult<Bytes> read_range(InputFile& file, std::uint64_t file_size, std::uint64_t offset, std::uint64_t size) {
  // The offset is checked first and then the size against what remains, so their sum never
  // overflows.
  if (offset > file_size || size > file_size - offset) return invalid("record lies outside the file");
  Bytes bytes(static_cast<std::size_t>(size));
  KDX_TRY(file.read_exact_at(offset, bytes).map_error(CoreError::pack_io));
  return bytes;
}

struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The end record sits where the comment it announces ends the file exactly; the last such place.
CoreResult<std::size_t> find_end_record(std::span<const std::uint8_t> tail) {
  // Walks backward from the last place a whole record fits. Example: in a 100-byte tail the first
  // candidate is at 78, and a signature there with comment length 0 ends exactly at 100 and is
  // taken.
  for (std::size_t at = tail.size() >= END_SIZE ? tail.size() - END_SIZE + 1 : 0; at-- > 0;) {
    if (load_u32_le(tail, at) != END_SIGNATURE) continue;
    // The comment length is the 16-bit little-endian field in the record's last two bytes.
    const std::size_t comment = tail[at + 20] | (tail[at + 21] << 8);
    if (at + END_SIZE + comment == tail.size()) return at;
  }
  return invalid("no end of central directory record");
}

CoreResult<std::uint64_t> read_le(Cursor& c, std::size_t width, std::string_view record) {
  const auto bytes = KDX_TRY(field(c.bytes(width), record));
  std::uint64_t value = 0;
  // Little-endian: bytes {0x34, 0x12} of width 2 give 0x1234.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Both end records hold, in this order, this disk's number, the directory's disk, the entries on
// this disk, all entries, the directory's size and its offset; only the widths differ.
CoreResult<DirectoryPlace> read_place(Cursor& c, std::string_view record, std::size_t disk_width,
                                      std::size_t count_width, std::size_t place_width) {
  const std::uint64_t disk = KDX_TRY(read_le(c, disk_width, record));
  const std::uint64_t directory_disk = KDX_TRY(read_le(c, disk_width, record));
  const std::uint64_t disk_entries = KDX_TRY(read_le(c, count_width, record));
  DirectoryPlace place;
  place.entries = KDX_TRY(read_le(c, count_width, record));
  place.size = KDX_TRY(read_le(c, place_width, record));
  place.offset = KDX_TRY(read_le(c, place_width, record));
  // Only a single-disk archive passes: both disk numbers must be 0, and the entries on this disk
  // must be all of them.
  if (disk != 0 || directory_disk != 0 || disk_entries != place.entries)
    return invalid("archives split over several disks are not supported");
  return place;
}

CoreResult<DirectoryPlace> zip64_place(InputFile& file, std::uint64_t file_size, std::span<const std::uint8_t> locator) {
  // Starts at byte 8, past the locator's signature and disk number, where the end record's offset
  // lies.
  Cursor l(locator, 8);
  const std::uint64_t end_offset = KDX_TRY(field(l.u64_le(), "ZIP64 locator"));
  const Bytes end = KDX_TRY(read_range(file, file_size, end_offset, ZIP64_END_SIZE));
  Cursor c(end);
  if (KDX_TRY(field(c.u32_le(), "ZIP64 end record")) != ZIP64_END_SIGNATURE) return invalid("bad ZIP64 end record");
  KDX_TRY(field(c.skip(12), "ZIP64 end record"));  // record size, versions
  return read_place(c, "ZIP64 end record", 4, 8, 8);
}

CoreResult<DirectoryPlace> directory_place(InputFile& file, std::uint64_t file_size,
                                           std::span<const std::uint8_t> tail) {
  const std::size_t at = KDX_TRY(find_end_record(tail));
  // A ZIP64 locator counts only when it sits directly before the end record; its directory place
  // then replaces that of the classic record.
  if (at >= ZIP64_LOCATOR_SIZE && load_u32_le(tail, at - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
    return zip64_place(file, file_size, tail.subspan(at - ZIP64_LOCATOR_SIZE, ZIP64_LOCATOR_SIZE));
  // Starts past the 4-byte signature.
  Cursor c(tail, at + 4);
  return read_place(c, "end record", 2, 2, 4);
}

// Sizes and the local header offset that do not fit 32 bits are in the ZIP64 extra field, in
// this order, each only when its 32-bit field holds 0xFFFFFFFF.
CoreResult<void> apply_zip64_extra(std::span<const std::uint8_t> extra, ZipDirectoryEntry& entry) {
  Cursor x(extra);
  // A leftover of fewer than 4 bytes at the end is ignored.
  while (x.remaining() >= 4) {
    const std::uint16_t id = *x.u16_le();
    const std::uint16_t length = *x.u16_le();
    auto data = KDX_TRY(field(x.bytes(length), "extra field"));
    // Blocks other than ZIP64 are skipped whole, since their data has already been consumed.
    if (id != ZIP64_EXTRA) continue;
    Cursor z(data);
    // Example: if only the compressed size and the offset hold the marker, the first 8 bytes go to
    // the compressed size and the next 8 to the offset, and the size is left untouched.
    for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.local_header_offset})
      if (*value == IN_ZIP64_EXTRA) *value = KDX_TRY(field(z.u64_le(), "ZIP64 extra field"));
  }
  return {};
}

CoreResult<ZipDirectoryEntry> read_entry(Cursor& c) {
  constexpr std::string_view record = "central directory";
  if (KDX_TRY(field(c.u32_le(), record)) != CENTRAL_SIGNATURE) return invalid("bad central directory entry");
  ZipDirectoryEntry entry;
  KDX_TRY(field(c.skip(4), record));  // versions
  entry.flags = KDX_TRY(field(c.u16_le(), record));
  entry.method = KDX_TRY(field(c.u16_le(), record));
  KDX_TRY(field(c.skip(4), record));  // time and date
  entry.crc = KDX_TRY(field(c.u32_le(), record));
  entry.compressed_size = KDX_TRY(field(c.u32_le(), record));
  entry.size = KDX_TRY(field(c.u32_le(), record));
  const std::uint16_t name_length = KDX_TRY(field(c.u16_le(), record));
  const std::uint16_t extra_length = KDX_TRY(field(c.u16_le(), record));
  const std::uint16_t comment_length = KDX_TRY(field(c.u16_le(), record));
  // External attributes are not kept here; ZipArchive::entry takes them from libzip.
  KDX_TRY(field(c.skip(8), record));  // disk, internal and external attributes
  entry.local_header_offset = KDX_TRY(field(c.u32_le(), record));
  auto name = KDX_TRY(field(c.bytes(name_length), record));
  entry.raw_name.assign(name.begin(), name.end());
  KDX_TRY(apply_zip64_extra(KDX_TRY(field(c.bytes(extra_length), record)), entry));
  KDX_TRY(field(c.skip(comment_length), record));
  return entry;
}

}  // namespace

CoreResult<std::vector<ZipDirectoryEntry>> read_zip_directory(InputFile& file, std::uint64_t file_size) {
  // Covers the largest comment plus the end record and a ZIP64 locator before it; a smaller file
  // is read whole.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, ZIP64_LOCATOR_SIZE + END_SIZE + MAX_COMMENT);
  const Bytes tail = KDX_TRY(read_range(file, file_size, file_size - tail_size, tail_size));
  const DirectoryPlace place = KDX_TRY(directory_place(file, file_size, tail));
  // Every entry takes at least its fixed part, so the count is bounded by the bytes present.
  if (place.size > file_size || place.entries > place.size / CENTRAL_SIZE)
    return invalid("central directory holds fewer entries than it claims");
  const Bytes directory = KDX_TRY(read_range(file, file_size, place.offset, place.size));
  Cursor c(directory);
  std::vector<ZipDirectoryEntry> entries;
  // Bounded by the check above: a 460-byte directory allows at most 10 entries.
  entries.reserve(static_cast<std::size_t>(place.entries));
  // Decoded in directory order, so index i here matches libzip's index i in directories_agree.
  for (std::uint64_t i = 0; i < place.entries; ++i) entries.push_back(KDX_TRY(read_entry(c)));
  return entries;
}

CoreResult<std::uint64_t> zip_entry_data_offset(InputFile& file, std::uint64_t file_size,
                                                const ZipDirectoryEntry& entry) {
  // The local header's own name and extra lengths decide where the data begins; they need not
  // match the central directory's.
  const Bytes local = KDX_TRY(read_range(file, file_size, entry.local_header_offset, LOCAL_SIZE));
  Cursor c(local);
  // The reads without checks stay within the 30 bytes just read.
  if (*c.u32_le() != LOCAL_SIGNATURE) return invalid("bad local file header");
  // Offset 26 holds the name length, followed by the extra length.
  KDX_TRY(field(c.seek(26), "local file header"));
  const std::uint64_t name_length = *c.u16_le();
  const std::uint64_t extra_length = *c.u16_le();
  const std::uint64_t data = entry.local_header_offset + LOCAL_SIZE + name_length + extra_length;
  // The data must fit inside the file by the central directory's compressed size.
  if (data > file_size || entry.compressed_size > file_size - data) return invalid("entry data lies outside the file");
  return data;
}

}  // namespace kdx
