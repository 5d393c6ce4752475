#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.hpp"

namespace kdx::test {

// One entry of a hand-made zip archive. Every header field can be set, so tests can write the
// archives a hostile pack maker would: wrong methods and flags, lying sizes and CRCs, symlink
// attributes, duplicate names, names in CP437.
struct ZipEntrySpec {
  std::string name;             // raw name bytes, as stored in both headers
  Bytes data;                   // the bytes stored after the local header, as given
  std::filesystem::path data_file;  // when set, the stored bytes are streamed from this file instead
  std::uint16_t method = 0;
  std::uint16_t flags = 0x0800;  // general purpose flags; bit 11 marks a UTF-8 name
  std::uint16_t version_made_by = 0x0314;  // upper byte: the system that made it (0 DOS, 3 Unix)
  std::uint32_t external_attributes = 0;
  std::optional<std::uint32_t> crc;                // default: CRC-32 of the stored bytes
  std::optional<std::uint64_t> uncompressed_size;  // default: the stored byte count
  std::optional<std::uint64_t> compressed_size;    // default: the stored byte count
  std::optional<std::string> local_name;           // default: `name`
  bool zip64 = false;  // sizes and offset go to a ZIP64 extra field
};

// A stored entry with a UTF-8 name.
ZipEntrySpec stored(std::string name, std::string_view data);
ZipEntrySpec stored(std::string name, Bytes data);
// An entry deflated with zlib, its sizes and CRC those of the original data.
ZipEntrySpec deflated(std::string name, std::string_view data);
// A directory entry ("name/" with no data).
ZipEntrySpec directory(std::string name);

// The whole archive: local headers and data, central directory, end records (ZIP64 end records too
// when any entry is ZIP64 or `zip64_end` is set).
Bytes zip_bytes(const std::vector<ZipEntrySpec>& entries, bool zip64_end = false);
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries, bool zip64_end = false);

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);
Bytes to_bytes(std::string_view text);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes read_file(const std::filesystem::path& path);

}  // namespace kdx::test
