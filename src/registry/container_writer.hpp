#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/endian.hpp"
#include "registry/error.hpp"
#include "registry/iostore.hpp"

namespace kdx {

// One package handed to the container writer.
struct MergedPackage {
  std::string package_path;  // relative to the mount point, "/"-separated, as entered in the directory index
  std::vector<std::uint64_t> imported_package_ids;
  Bytes package_bytes;  // the complete Zen package
  std::uint64_t package_id = 0;
};

inline constexpr std::uint32_t kMergedBlockSize = 0x10000;
inline constexpr std::uint32_t kMergedContainerHeaderVersion = 5;
inline constexpr std::string_view kMountPoint = "../../../";

// The fixed empty `.pak` (version 11, no files) written beside every merged container.
extern const std::array<std::uint8_t, 347> EMPTY_PAK_STUB_347;

// The three files of a written container.
struct ContainerPaths {
  std::filesystem::path utoc_path;
  std::filesystem::path ucas_path;
  std::filesystem::path pak_path;
};

// Writes the packages as one uncompressed container "{base}.utoc", "{base}.ucas" and "{base}.pak"
// in `folder` (created when missing), replacing files of those names. The files are written in
// the order `.ucas`, `.utoc`, `.pak`; a failure leaves what was already written behind.
RegistryResult<ContainerPaths> write_merged_container(const std::filesystem::path& folder, std::string_view base_name,
                                                      const std::vector<MergedPackage>& packages);

// The TOC entries and stored blocks of chunks of the given sizes written back to back, each chunk
// starting on a block boundary. Fails, before anything is written, when an offset or a length
// would not fit in the 40 bits that the `.utoc` gives it.
struct ContainerLayout {
  std::vector<OffsetAndLength> entries;
  std::vector<CompressionBlock> blocks;
};
RegistryResult<ContainerLayout> plan_container_layout(std::span<const std::uint64_t> chunk_sizes);

// The version-5 container header chunk, packages in ascending package id order, padded to 16 bytes.
Bytes build_container_header(std::uint64_t container_id, const std::vector<MergedPackage>& packages);

// The string table of a directory index being built: strings in order of first use.
struct DirIndexStrings {
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t, std::less<>> index;
};
// The text's index in the table, appending it on first use (exact bytes: case matters).
std::uint32_t intern_dir_index_string(DirIndexStrings& table, std::string_view text);

// The directory index of the given (file path, TOC entry index) pairs, with the mount point
// "../../../". Paths split at "/"; a path with no name left is skipped.
Bytes build_directory_index(const std::vector<std::pair<std::string, std::uint32_t>>& files);

}  // namespace kdx
