#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/cursor.hpp"
#include "base/endian.hpp"
#include "platform/block_codec.hpp"
#include "registry/error.hpp"

namespace kdx {

inline constexpr std::size_t kUtocHeaderSize = 144;
inline constexpr std::uint8_t kUtocVersion = 8;
inline constexpr std::array<std::uint8_t, 16> kUtocMagic = {'-', '=', '=', '-', '-', '=', '=', '-',
                                                            '-', '=', '=', '-', '-', '=', '=', '-'};
inline constexpr std::uint8_t CONTAINER_FLAG_ENCRYPTED = 2;
inline constexpr std::uint8_t CONTAINER_FLAG_INDEXED = 8;
inline constexpr std::uint32_t kContainerHeaderSignature = 0x496F436E;
// A partition size that means one `.ucas` (as is 0).
inline constexpr std::uint64_t kSinglePartition = 0xFFFFFFFFFFFFFFFFULL;

// The most bytes of a `.utoc` held in memory: a stage pack's whole file, a foreign pack's tables.
inline constexpr std::uint64_t kMaxUtocBytes = 67108864;

enum class ChunkType : std::uint8_t { ExportBundleData = 1, ContainerHeader = 6 };

// A chunk's 12-byte id: the 64-bit id (little-endian), the chunk index (0 for every chunk named
// here), a zero byte and the chunk type. Ordered by its bytes, first byte first.
struct ChunkId {
  std::array<std::uint8_t, 12> bytes{};

  static ChunkId make(std::uint64_t id, ChunkType type);
  std::uint64_t id() const;
  std::uint8_t type() const { return bytes[11]; }
  // The 12 bytes as 24 lower-case hexadecimal digits, in stored order.
  std::string hex() const;
  auto operator<=>(const ChunkId&) const = default;
};

// A chunk's place in the container's uncompressed address space.
struct OffsetAndLength {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const OffsetAndLength&) const = default;
};

struct CompressionBlock {
  std::uint64_t offset = 0;  // position of the stored bytes in the `.ucas` (or its partition)
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint8_t method = 0;  // 0 stored, else the 1-based number of a method name
  bool operator==(const CompressionBlock&) const = default;
};

// The 144-byte header of a `.utoc`; reserved bytes are not kept and are written as zeros.
struct UtocHeader {
  std::array<std::uint8_t, 16> magic = kUtocMagic;
  std::uint8_t version = kUtocVersion;
  std::uint32_t header_size = kUtocHeaderSize;
  std::uint32_t entry_count = 0;
  std::uint32_t compressed_block_count = 0;
  std::uint32_t block_entry_size = 12;
  std::uint32_t compression_method_count = 0;
  std::uint32_t compression_method_name_length = 0;
  std::uint32_t compression_block_size = 0;
  std::uint32_t dir_index_size = 0;
  std::uint32_t partition_count = 0;
  std::uint64_t container_id = 0;
  std::array<std::uint8_t, 16> encryption_key_guid{};
  std::uint8_t container_flags = 0;
  std::uint32_t perfect_hash_seed_count = 0;
  std::uint64_t partition_size = 0;
  std::uint32_t chunks_without_perfect_hash_count = 0;
};

// Decodes the header fields as stored; judging them is the caller's business.
tl::expected<UtocHeader, ShortRead> read_utoc_header(Cursor& cursor);
void push_utoc_header(Bytes& out, const UtocHeader& header);

// Appends a block in its 12-byte stored form: offset (5 bytes), both sizes (3 bytes each), method.
void push_compression_block(Bytes& out, const CompressionBlock& block);

// Where each table of a `.utoc` starts, from the header's counts; none when a position does not
// fit in 64 bits.
struct UtocLayout {
  std::uint64_t chunk_ids = kUtocHeaderSize;
  std::uint64_t offsets_and_lengths = 0;
  std::uint64_t compression_blocks = 0;
  std::uint64_t method_names = 0;
  std::uint64_t directory_index = 0;
  std::uint64_t chunk_metas = 0;
  std::uint64_t end = 0;
};
std::optional<UtocLayout> utoc_layout(const UtocHeader& header);

// A block names its method in one byte, so at most this many method names can ever be used.
inline constexpr std::size_t kMaxUsableMethodNames = 255;

// The method names of a `.utoc` from their table of `count` entries of `length` bytes each (all
// present): the text before each entry's first NUL, invalid UTF-8 replaced. Only the names a block
// can refer to are kept; entries of no bytes are all empty, which is also what a missing name
// reads as, so none is kept for them.
std::vector<std::string> read_method_names(std::span<const std::uint8_t> table, std::uint32_t count,
                                           std::uint32_t length);

// Fails with "unsupported compression method '{}'" unless a compressed block's method is named
// "oodle" (any ASCII case); a number beyond the names has the empty name.
RegistryResult<void> check_oodle_method(const CompressionBlock& block, std::span<const std::string> methods);

// Gathers a chunk's bytes as its blocks arrive. The blocks' bytes are seen as one stream; the first
// `skip` of them are dropped on the way and only the `take` after them are kept, so the output
// never holds more than the bytes asked for, however far into its blocks the chunk starts.
class ChunkAssembler {
 public:
  ChunkAssembler(std::uint64_t skip, std::uint64_t take)
      : skip_(skip), end_(take > kNoEnd - skip ? kNoEnd : skip + take) {}
  // True while the blocks seen so far end before the chunk does.
  bool needs_more() const { return seen_ < end_; }
  void reserve(std::uint64_t bytes) { out_.reserve(static_cast<std::size_t>(std::min(bytes, end_ - skip_))); }
  void add(std::span<const std::uint8_t> block);
  Bytes finish() { return std::move(out_); }

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t skip_ = 0;
  std::uint64_t end_ = 0;  // skip + take
  std::uint64_t seen_ = 0;
  Bytes out_;
};

// The package ids that each package of a container header imports, by package id.
using PackageImportMap = std::map<std::uint64_t, std::vector<std::uint64_t>>;

// An opened IoStore container: the decoded `.utoc`. It holds no open file; each block read opens,
// reads and closes its file.
struct IoStoreContainer {
  std::filesystem::path ucas_path;
  std::vector<CompressionBlock> compression_blocks;
  std::vector<std::string> compression_methods;
  std::uint64_t container_id = 0;
  std::uint32_t compression_block_size = 0;
  std::uint64_t partition_size = 0;
  std::map<ChunkId, OffsetAndLength> chunks;

  // Reads the header first and, once it holds, only the tables up to the method names (never the
  // directory index or the metas after them). Tables larger than `max_table_bytes` are refused
  // unread: a foreign pack's `.utoc` is held to kMaxUtocBytes; the game's own are bounded by their size.
  static RegistryResult<IoStoreContainer> open(const std::filesystem::path& utoc_path,
                                               std::uint64_t max_table_bytes = std::numeric_limits<std::uint64_t>::max());
  // Decodes `.utoc` bytes already in memory; `utoc_path` only names the `.ucas`.
  static RegistryResult<IoStoreContainer> decode(std::span<const std::uint8_t> utoc, const std::filesystem::path& utoc_path);

  // Reads a chunk whole; compressed blocks go through the Oodle runtime beside the program.
  RegistryResult<Bytes> read_chunk(const ChunkId& id) const;
  // Reads a chunk whole with `codec` serving the Oodle-compressed blocks.
  RegistryResult<Bytes> read_chunk(const ChunkId& id, const BlockCodec& codec) const;
  bool has_chunk(const ChunkId& id) const { return chunks.contains(id); }
  RegistryResult<PackageImportMap> read_container_header() const;
  RegistryResult<PackageImportMap> read_container_header(const BlockCodec& codec) const;
};

// Parses the package ids and their imports out of a container header chunk.
RegistryResult<PackageImportMap> parse_container_header(std::span<const std::uint8_t> bytes);

// Every package id a container header chunk lists, in its order, whether or not a store entry
// follows for it (the import map leaves the later ones out).
RegistryResult<std::vector<std::uint64_t>> container_header_package_ids(std::span<const std::uint8_t> bytes);

}  // namespace kdx
