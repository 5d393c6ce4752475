#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "registry/error.hpp"
#include "registry/iostore.hpp"

namespace kdx {

// One file of a stage container's directory index: its path below the mount point, pieces joined
// with "/", and the TOC entry it names (as stored).
struct StageUtocFile {
  std::string path;
  std::uint32_t toc_index = 0;
  bool operator==(const StageUtocFile&) const = default;
};

struct StageDirectoryIndex {
  std::string mount_point;
  std::vector<StageUtocFile> files;  // in walk order
};

// Limits of a stage container's directory index.
inline constexpr std::uint32_t MAX_STAGE_DIRECTORIES = 500000;
inline constexpr std::uint32_t MAX_STAGE_FILES = 2000000;
inline constexpr std::uint32_t MAX_STAGE_STRINGS = 2000000;
inline constexpr std::size_t MAX_STAGE_DIRECTORY_DEPTH = 64;
// A hostile index can share names and file chains between directories; these keep the paths it
// spells bounded whatever the sharing.
inline constexpr std::size_t MAX_STAGE_PATH_BYTES = 1024;
inline constexpr std::size_t MAX_STAGE_TOTAL_PATH_BYTES = 64 * 1024 * 1024;

// Reads one FString of the directory index at `pos` (narrow UTF-8 or wide UTF-16LE), advancing it.
RegistryResult<std::string> read_dir_index_fstring(std::span<const std::uint8_t> bytes, std::size_t& pos);

// Parses a directory index defensively and walks its tree without recursion, with a depth limit
// and cycle detection; every file path it reaches, in walk order.
RegistryResult<StageDirectoryIndex> validate_directory_index(std::span<const std::uint8_t> bytes);

// What the payload sandbox and the package audit need of a stage's `.utoc`.
struct StageUtocInfo {
  std::vector<ChunkId> chunk_ids;                    // in TOC order
  std::vector<OffsetAndLength> offsets_and_lengths;  // in TOC order
  std::vector<CompressionBlock> compression_blocks;
  std::vector<std::string> compression_methods;
  std::string mount_point;
  std::vector<StageUtocFile> files;  // the directory index, in walk order
  std::uint64_t container_id = 0;
  std::uint32_t compression_block_size = 0;
  std::uint64_t partition_size = 0;
  std::uint8_t container_flags = 0;
};

// Parses a stage's `.utoc` far more strictly than the container reader: one unencrypted, indexed,
// non-empty container whose directory index is present and sound.
RegistryResult<StageUtocInfo> validate_stage_utoc(std::span<const std::uint8_t> utoc);

inline constexpr std::size_t MAX_STAGE_PAK_BYTES = 65536;

// A stage's `.pak` must mount no file: the fixed empty stub, or an unencrypted pak of 0 entries.
RegistryResult<void> check_empty_pak_stub(std::span<const std::uint8_t> pak);

}  // namespace kdx
