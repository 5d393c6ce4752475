#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "core/error.hpp"

namespace kdx {

// One entry of a zip archive's central directory, read from the bytes as they are stored. The zip
// library keeps two of these facts to itself: the name's exact bytes (it turns each NUL byte into a
// space) and where the entry's local header lies, which raw reads of the data start from.
struct ZipDirectoryEntry {
  std::string raw_name;
  std::uint16_t flags = 0;  // general purpose bit flag
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header_offset = 0;
};

// Reads the central directory of the archive in `file` (`file_size` bytes): the end record
// closest to the end of the file whose directory reads whole, ZIP64 records followed. Archives
// split over several disks are refused. Failures are CoreError::Zip.
CoreResult<std::vector<ZipDirectoryEntry>> read_zip_directory(InputFile& file, std::uint64_t file_size);

// Where an entry's data begins: after its local header, its name and its extra field. The data
// must lie inside the file. Failures are CoreError::Zip.
CoreResult<std::uint64_t> zip_entry_data_offset(InputFile& file, std::uint64_t file_size,
                                                const ZipDirectoryEntry& entry);

}  // namespace kdx
