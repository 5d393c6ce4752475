/*
 * Reads IoStore containers: a `.utoc` table of contents and the `.ucas` files that hold its chunk
 * data. open reads and checks the fixed 144-byte header and bounds the tables. decode then turns
 * the table bytes into a map from chunk id to offset and length, the list of compression blocks
 * and the compression method names. read_chunk maps a chunk's offset onto those blocks, reads each
 * block from its partition file, decompresses Oodle blocks with one codec state per read, and lets
 * ChunkAssembler keep only the chunk's byte range. The container-header chunk is read the same way
 * and parsed into each package's import list.
 */
#include "registry/iostore.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/file.hpp"
#include "base/hex.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "platform/oodle.hpp"
#include "registry/layout_read.hpp"

namespace kdx {

// Stores the 64-bit id little-endian in bytes 0 to 7 and the type in byte 11; bytes 8 to 10 are
// not written here. For example, id 0x0102 gives byte 0 = 0x02 and byte 1 = 0x01.
ChunkId ChunkId::make(std::uint64_t id, ChunkType type) {
  ChunkId chunk;
  for (int i = 0; i < 8; ++i) chunk.bytes[i] = static_cast<std::uint8_t>(id >> (8 * i));
  chunk.bytes[11] = static_cast<std::uint8_t>(type);
  return chunk;
}

std::uint64_t ChunkId::id() const {
  std::uint64_t value = 0;
  // Rebuilds the id from byte 7 down to byte 0, the inverse of make, so make(x, t).id() is x.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::string ChunkId::hex() const { return to_hex(bytes); }

// Reads the header field by field: 16 magic bytes, the version and 3 padding bytes, nine u32
// counts and sizes, the container id, the 16-byte key guid, the flags and 3 padding bytes, the
// seed count, the partition size and the count of unhashed chunks, then skips 44 reserved bytes,
// 144 in all. Any short read returns ShortRead.
tl::expected<UtocHeader, ShortRead> read_utoc_header(Cursor& c) {
  UtocHeader h;
  auto magic = KDX_TRY(c.bytes(16));
  std::copy(magic.begin(), magic.end(), h.magic.begin());
  h.version = KDX_TRY(c.u8());
  KDX_TRY(c.skip(3));
  h.header_size = KDX_TRY(c.u32_le());
  h.entry_count = KDX_TRY(c.u32_le());
  h.compressed_block_count = KDX_TRY(c.u32_le());
  h.block_entry_size = KDX_TRY(c.u32_le());
  h.compression_method_count = KDX_TRY(c.u32_le());
  h.compression_method_name_length = KDX_TRY(c.u32_le());
  h.compression_block_size = KDX_TRY(c.u32_le());
  h.dir_index_size = KDX_TRY(c.u32_le());
  h.partition_count = KDX_TRY(c.u32_le());
  h.container_id = KDX_TRY(c.u64_le());
  auto guid = KDX_TRY(c.bytes(16));
  std::copy(guid.begin(), guid.end(), h.encryption_key_guid.begin());
  h.container_flags = KDX_TRY(c.u8());
  KDX_TRY(c.skip(3));
  h.perfect_hash_seed_count = KDX_TRY(c.u32_le());
  h.partition_size = KDX_TRY(c.u64_le());
  h.chunks_without_perfect_hash_count = KDX_TRY(c.u32_le());
  KDX_TRY(c.skip(44));
  return h;
}

// Writes the same 144 bytes in the same order as read_utoc_header, with zeros for padding and
// reserved bytes, so a header that is read and pushed again keeps its fields.
void push_utoc_header(Bytes& out, const UtocHeader& h) {
  push_bytes(out, h.magic);
  push_u8(out, h.version);
  push_le(out, 0, 3);
  push_u32_le(out, h.header_size);
  push_u32_le(out, h.entry_count);
  push_u32_le(out, h.compressed_block_count);
  push_u32_le(out, h.block_entry_size);
  push_u32_le(out, h.compression_method_count);
  push_u32_le(out, h.compression_method_name_length);
  push_u32_le(out, h.compression_block_size);
  push_u32_le(out, h.dir_index_size);
  push_u32_le(out, h.partition_count);
  push_u64_le(out, h.container_id);
  push_bytes(out, h.encryption_key_guid);
  push_u8(out, h.container_flags);
  push_le(out, 0, 3);
  push_u32_le(out, h.perfect_hash_seed_count);
  push_u64_le(out, h.partition_size);
  push_u32_le(out, h.chunks_without_perfect_hash_count);
  out.insert(out.end(), 44, 0);
}

// Each entry is 12 bytes: a 40-bit offset, 24-bit compressed and uncompressed sizes and a one-byte
// method. This matches the block_entry_size of 12 that checked_header demands.
void push_compression_block(Bytes& out, const CompressionBlock& block) {
  push_u40_le(out, block.offset);
  push_u24_le(out, block.compressed_size);
  push_u24_le(out, block.uncompressed_size);
  push_u8(out, block.method);
}

namespace {

// The table positions up to the method names fit in 64 bits whatever the 32-bit counts are.
std::uint64_t method_names_start(const UtocHeader& h) {
  // Each entry takes 12 id bytes and 10 offset-and-length bytes, each seed and each unhashed chunk
  // takes 4 bytes, and each block takes 12. For example, 2 entries, no seeds and 3 blocks put the
  // names at 144 + 44 + 36 = 224.
  return kUtocHeaderSize + 22ull * h.entry_count + 4ull * h.perfect_hash_seed_count +
         4ull * h.chunks_without_perfect_hash_count + 12ull * h.compressed_block_count;
}

// The end of the method names, none when it does not fit in 64 bits.
std::optional<std::uint64_t> method_names_end(const UtocHeader& h) {
  std::uint64_t end = 0;
  // Two 32-bit factors cannot overflow 64 bits, so only the addition needs a check.
  std::uint64_t size = static_cast<std::uint64_t>(h.compression_method_count) * h.compression_method_name_length;
  if (__builtin_add_overflow(method_names_start(h), size, &end)) return std::nullopt;
  return end;
}

}  // namespace

// Lays out the sections in file order: chunk ids, offsets and lengths, seeds and unhashed chunks,
// compression blocks, method names, directory index, then 24 bytes of chunk metadata per entry.
// Each addition past the method names is checked, and an overflow gives none.
std::optional<UtocLayout> utoc_layout(const UtocHeader& h) {
  UtocLayout layout;
  layout.offsets_and_lengths = layout.chunk_ids + 12ull * h.entry_count;
  layout.compression_blocks = layout.offsets_and_lengths + 10ull * h.entry_count + 4ull * h.perfect_hash_seed_count +
                              4ull * h.chunks_without_perfect_hash_count;
  layout.method_names = method_names_start(h);
  auto names_end = method_names_end(h);
  if (!names_end) return std::nullopt;
  layout.directory_index = *names_end;
  if (__builtin_add_overflow(layout.directory_index, std::uint64_t{h.dir_index_size}, &layout.chunk_metas)) return std::nullopt;
  if (__builtin_add_overflow(layout.chunk_metas, 24ull * h.entry_count, &layout.end)) return std::nullopt;
  return layout;
}

namespace {

RegistryResult<Bytes> read_file_start(InputFile& file, const std::filesystem::path& path, std::uint64_t count) {
  // Callers bound count by the file size or by the table limit before this buffer is made.
  Bytes bytes(static_cast<std::size_t>(count));
  KDX_TRY(file.read_exact_at(0, bytes).map_error(registry_io_error_at(path)));
  return bytes;
}

// The header at the start of `head`, checked against a `.utoc` of `utoc_size` bytes.
RegistryResult<UtocHeader> checked_header(std::span<const std::uint8_t> head, std::uint64_t utoc_size) {
  Cursor c(head);
  if (c.size() < kUtocHeaderSize) return tl::unexpected(RegistryError::unsupported("utoc shorter than 144-byte header"));
  UtocHeader h = KDX_TRY(or_layout(read_utoc_header(c), "utoc shorter than 144-byte header"));
  if (h.magic != kUtocMagic) return tl::unexpected(RegistryError::unsupported("invalid utoc magic"));
  if (h.version != kUtocVersion)
    return tl::unexpected(
        RegistryError::unsupported(fmt::format("unsupported utoc version {} (expected {})", h.version, kUtocVersion)));
  // read_block and the offset arithmetic assume 12-byte block entries, and read_chunk divides by
  // compression_block_size, so both are required here.
  if (h.header_size != kUtocHeaderSize || h.block_entry_size != 12 || h.compression_block_size == 0)
    return tl::unexpected(RegistryError::unsupported(
        fmt::format("unexpected utoc header_size={} block_entry_size={} compression_block_size={}", h.header_size,
                    h.block_entry_size, h.compression_block_size)));
  auto names_end = method_names_end(h);
  if (!names_end) return tl::unexpected(RegistryError::unsupported("utoc offset overflow"));
  // Only the region up to the end of the method names has to lie in the file; the directory index
  // and chunk metadata beyond it are never read.
  if (*names_end > utoc_size) return tl::unexpected(RegistryError::unsupported("truncated utoc body"));
  return h;
}

CompressionBlock read_block(Cursor& c) {
  // The body's length was checked against the counts, so these reads cannot run short.
  CompressionBlock block;
  block.offset = c.u40_le().value_or(0);
  block.compressed_size = c.u24_le().value_or(0);
  block.uncompressed_size = c.u24_le().value_or(0);
  block.method = c.u8().value_or(0);
  return block;
}

}  // namespace

std::vector<std::string> read_method_names(std::span<const std::uint8_t> table, std::uint32_t count,
                                           std::uint32_t length) {
  std::vector<std::string> names;
  if (length == 0) return names;
  // Names past kMaxUsableMethodNames are dropped, though the header check bounded the table bytes
  // for all count entries.
  const std::size_t kept = std::min<std::size_t>(count, kMaxUsableMethodNames);
  names.reserve(kept);
  for (std::size_t m = 0; m < kept; ++m) {
    auto entry = table.subspan(m * length, length);
    std::string_view text(reinterpret_cast<const char*>(entry.data()), entry.size());
    // Each entry is a fixed-width field. Its text is cut at the first NUL, or kept whole when
    // there is none, then decoded lossily.
    names.push_back(utf8_lossy(text.substr(0, text.find('\0'))));
  }
  return names;
}

RegistryResult<void> check_oodle_method(const CompressionBlock& block, std::span<const std::string> methods) {
  // Method numbers are 1-based into the names, with 0 meaning stored bytes. A number past the
  // list, or 0 through unsigned wrap, gives an empty name, which fails the case-insensitive match
  // with oodle.
  const std::string name = block.method - 1u < methods.size() ? methods[block.method - 1u] : "";
  if (!eq_ignore_ascii_case(name, "oodle"))
    return tl::unexpected(
        RegistryError::unsupported(fmt::format("unsupported compression method '{}'", cut_for_message(name))));
  return {};
}

void ChunkAssembler::add(std::span<const std::uint8_t> block) {
  // seen_ counts stream bytes over all blocks added so far, so this block covers [start, seen_).
  // For example, with skip 100, take 50 and 64-byte blocks, the first block adds nothing, the
  // second adds its bytes 36 to 63, and the third adds its bytes 0 to 21, 50 in all.
  const std::uint64_t start = seen_;
  seen_ += block.size();
  // The part of this block that lies in [skip, skip + take) of the stream.
  const std::uint64_t from = std::max(start, skip_);
  const std::uint64_t to = std::min(seen_, end_);
  if (from >= to) return;
  auto kept = block.subspan(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from));
  out_.insert(out_.end(), kept.begin(), kept.end());
}

RegistryResult<IoStoreContainer> IoStoreContainer::open(const std::filesystem::path& utoc_path,
                                                        std::uint64_t max_table_bytes) {
  auto file = KDX_TRY(InputFile::open(utoc_path).map_error(registry_io_error_at(utoc_path)));
  const std::uint64_t size = KDX_TRY(file.size().map_error(registry_io_error_at(utoc_path)));
  // Reading only the header first lets a small file, or one that is not a `.utoc`, fail its checks
  // before any large read; min keeps a file under 144 bytes from being read past its end.
  const Bytes head = KDX_TRY(read_file_start(file, utoc_path, std::min<std::uint64_t>(size, kUtocHeaderSize)));
  const UtocHeader h = KDX_TRY(checked_header(head, size));
  // The header held, so the tables end inside the file.
  const std::uint64_t tables = *method_names_end(h);
  // max_table_bytes bounds the single buffer that will hold the whole table region.
  if (tables > max_table_bytes)
    return tl::unexpected(RegistryError::unsupported(fmt::format("utoc tables exceed {} bytes", max_table_bytes)));
  // decode checks the header again, now against the region just read, whose size equals the end of
  // the method names.
  return decode(KDX_TRY(read_file_start(file, utoc_path, tables)), utoc_path);
}

RegistryResult<IoStoreContainer> IoStoreContainer::decode(std::span<const std::uint8_t> utoc,
                                                          const std::filesystem::path& utoc_path) {
  UtocHeader h = KDX_TRY(checked_header(utoc, utoc.size()));
  const std::uint64_t n = h.entry_count;

  IoStoreContainer container;
  Cursor ids(utoc, kUtocHeaderSize);
  // Ids and offset-length pairs are parallel arrays. Entry i has its 12-byte id at 144 + 12i and
  // its two 40-bit big-endian values at 144 + 12n + 10i.
  Cursor lengths(utoc, kUtocHeaderSize + 12 * n);
  for (std::uint64_t i = 0; i < n; ++i) {
    ChunkId id;
    auto id_bytes = KDX_TRY(or_layout(ids.bytes(12), "truncated utoc body"));
    std::copy(id_bytes.begin(), id_bytes.end(), id.bytes.begin());
    OffsetAndLength place;
    place.offset = KDX_TRY(or_layout(lengths.u40_be(), "truncated utoc body"));
    place.length = KDX_TRY(or_layout(lengths.u40_be(), "truncated utoc body"));
    container.chunks.insert_or_assign(id, place);  // a repeated id keeps its last entry
  }

  // The block entries end where the method names start, so stepping back 12 bytes per block finds
  // their start.
  Cursor blocks(utoc, method_names_start(h) - 12ull * h.compressed_block_count);
  container.compression_blocks.reserve(h.compressed_block_count);
  for (std::uint32_t k = 0; k < h.compressed_block_count; ++k) container.compression_blocks.push_back(read_block(blocks));

  container.compression_methods = read_method_names(utoc.subspan(method_names_start(h)), h.compression_method_count,
                                                    h.compression_method_name_length);

  container.container_id = h.container_id;
  container.compression_block_size = h.compression_block_size;
  container.partition_size = h.partition_size;
  container.ucas_path = utoc_path;
  // The data file is the `.utoc` path with the extension replaced; for example, game.utoc gives
  // game.ucas.
  container.ucas_path.replace_extension("ucas");
  return container;
}

namespace {

struct BlockPlace {
  std::filesystem::path file;
  std::uint64_t position = 0;
};

// Blocks past the first partition lie in "{stem}_s{p}.ucas" beside the `.ucas`.
BlockPlace place_of_block(const IoStoreContainer& c, std::uint64_t offset) {
  // A partition size of 0 or kSinglePartition means every block lies in the one `.ucas`.
  bool partitioned = c.partition_size != 0 && c.partition_size != kSinglePartition;
  if (!partitioned || offset < c.partition_size) return {c.ucas_path, offset};
  std::string stem = path_to_utf8(c.ucas_path.stem());
  if (stem.empty() || !is_valid_utf8(stem)) stem = "pakchunk";
  // For example, partition size 1000 and offset 2500 give partition 2 and position 500 in
  // "{stem}_s2.ucas".
  std::uint64_t partition = offset / c.partition_size;
  return {c.ucas_path.parent_path() / path_from_utf8(fmt::format("{}_s{}.ucas", stem, partition)), offset % c.partition_size};
}

RegistryResult<Bytes> read_stored_bytes(const BlockPlace& place, std::uint32_t size) {
  const auto io_error = registry_io_error_at(place.file);
  auto file = KDX_TRY(InputFile::open(place.file).map_error(io_error));
  // A block that ends past the file fails before its buffer is made.
  std::uint64_t file_size = KDX_TRY(file.size().map_error(io_error));
  // Comparing the position first keeps file_size - position from wrapping below zero.
  if (place.position > file_size || size > file_size - place.position)
    return tl::unexpected(io_error(std::make_error_code(std::errc::io_error)));
  Bytes stored(size);
  KDX_TRY(file.read_exact_at(place.position, stored).map_error(io_error));
  return stored;
}

// How many output bytes a block adds: its stored bytes as they are, or its decompressed size.
std::uint64_t block_yield(const CompressionBlock& block) {
  return block.method == 0 ? block.compressed_size : block.uncompressed_size;
}

// The output to reserve: what the chunk needs, but never more than the blocks from `first` on
// can supply after the skipped bytes, so a damaged length cannot ask for memory that no data backs.
std::uint64_t output_reservation(const std::vector<CompressionBlock>& blocks, std::uint64_t first, std::uint64_t skip,
                                 std::uint64_t length) {
  std::uint64_t supply = 0;
  // Adds block yields from `first` on until they cover skip + length or the blocks run out. For
  // example, with skip 3392, length 100000 and 65536-byte yields, the sum reaches 131072 after two
  // blocks and 100000 is reserved; with only one block left, 62144 would be reserved.
  for (std::uint64_t k = first; k < blocks.size() && supply < skip + length; ++k) supply += block_yield(blocks[k]);
  return supply > skip ? std::min(supply - skip, length) : 0;
}

RegistryError decompression_failure(std::uint64_t block, std::string_view description) {
  return RegistryError::decompression(fmt::format("Oodle decompression failed at block {}: {}", block, description));
}

}  // namespace

RegistryResult<Bytes> IoStoreContainer::read_chunk(const ChunkId& id) const { return read_chunk(id, OodleCodec()); }

RegistryResult<Bytes> IoStoreContainer::read_chunk(const ChunkId& id, const BlockCodec& codec) const {
  auto found = chunks.find(id);
  if (found == chunks.end()) return tl::unexpected(RegistryError::unsupported("missing expected chunk " + id.hex()));
  const OffsetAndLength& place = found->second;
  // Open refuses this; a container put together by hand may still carry it.
  if (compression_block_size == 0) return tl::unexpected(RegistryError::unsupported("compression block size 0"));

  // The chunk's offset is a position in the uncompressed stream of equal-sized blocks. For
  // example, block size 65536 and offset 200000 start at block 3 with 3392 bytes skipped.
  std::uint64_t k = place.offset / compression_block_size;
  const std::uint64_t skip = place.offset % compression_block_size;
  ChunkAssembler chunk(skip, place.length);
  chunk.reserve(output_reservation(compression_blocks, k, skip, place.length));
  std::unique_ptr<BlockDecompressor> state;  // one per read, made when the first compressed block comes

  // Loops until the assembler holds length bytes; each block reads its compressed_size stored
  // bytes from its own file and position.
  for (; chunk.needs_more(); ++k) {
    if (k >= compression_blocks.size()) return tl::unexpected(RegistryError::unsupported("block index out of bounds"));
    const CompressionBlock& block = compression_blocks[k];
    Bytes stored = KDX_TRY(read_stored_bytes(place_of_block(*this, block.offset), block.compressed_size));
    if (block.method == 0) {
      chunk.add(stored);
      continue;
    }
    KDX_TRY(check_oodle_method(block, compression_methods));
    // The codec state is made on the first compressed block and reused for the rest of this read,
    // so a chunk made only of stored blocks never creates one.
    if (!state) state = KDX_TRY(codec.create_state().map_error([k](const std::string& e) { return decompression_failure(k, e); }));
    Bytes decoded(block.uncompressed_size, 0);
    std::size_t produced =
        KDX_TRY(state->decompress(stored, decoded).map_error([k](const std::string& e) { return decompression_failure(k, e); }));
    // A block that decodes short would leave zeros in the output, so it fails instead.
    if (produced < block.uncompressed_size)
      return tl::unexpected(decompression_failure(
          k, fmt::format("the block decompressed to {} of its {} bytes", produced, block.uncompressed_size)));
    chunk.add(decoded);
  }
  return chunk.finish();
}

RegistryResult<PackageImportMap> IoStoreContainer::read_container_header() const {
  return read_container_header(OodleCodec());
}

RegistryResult<PackageImportMap> IoStoreContainer::read_container_header(const BlockCodec& codec) const {
  // The container header is itself a chunk, found by the container's id and the ContainerHeader
  // type.
  Bytes header = KDX_TRY(read_chunk(ChunkId::make(container_id, ChunkType::ContainerHeader), codec));
  return parse_container_header(header);
}

namespace {

// Reads the signature, the package count and the package ids, leaving `c` after the last id.
RegistryResult<std::vector<std::uint64_t>> read_header_package_ids(Cursor& c) {
  const std::uint64_t n = c.size();
  // The first 20 bytes hold the signature, 12 bytes of version and container id, and the package
  // count.
  if (n < 20) return tl::unexpected(RegistryError::unsupported("container header too short"));
  std::uint32_t signature = KDX_TRY(or_layout(c.u32_le(), "container header too short"));
  if (signature != kContainerHeaderSignature)
    return tl::unexpected(RegistryError::unsupported(fmt::format("unexpected container header signature 0x{:x}", signature)));
  KDX_TRY(or_layout(c.skip(12), "container header too short"));  // version and container id
  const std::uint64_t package_count = KDX_TRY(or_layout(c.u32_le(), "container header too short"));
  // The 24 is the fixed 20 bytes plus the u32 store size that follows the ids; the count is
  // 32-bit, so the sum cannot overflow.
  if (n < 24 + 8 * package_count)
    return tl::unexpected(RegistryError::unsupported("truncated container header package ids"));
  std::vector<std::uint64_t> ids;
  ids.reserve(package_count);
  for (std::uint64_t i = 0; i < package_count; ++i)
    ids.push_back(KDX_TRY(or_layout(c.u64_le(), "truncated container header package ids")));
  return ids;
}

}  // namespace

RegistryResult<std::vector<std::uint64_t>> container_header_package_ids(std::span<const std::uint8_t> bytes) {
  Cursor c(bytes);
  return read_header_package_ids(c);
}

RegistryResult<PackageImportMap> parse_container_header(std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  Cursor c(bytes);
  const std::vector<std::uint64_t> ids = KDX_TRY(read_header_package_ids(c));
  const std::uint64_t package_count = ids.size();
  const std::uint64_t store_size = KDX_TRY(or_layout(c.u32_le(), "truncated container header package ids"));
  if (n < 24 + 8 * package_count + store_size)
    return tl::unexpected(RegistryError::unsupported("truncated container header store entries"));
  // c sits just after the store size, so the store is the store_size bytes that follow it.
  std::span<const std::uint8_t> store = bytes.subspan(c.position(), store_size);

  PackageImportMap imports;
  // Each package has a 16-byte store entry whose first two u32s are an import count and an offset
  // relative to that entry. A package whose entry would run past the store gets no map entry.
  for (std::uint64_t i = 0; i < package_count && 16 * i + 16 <= store_size; ++i) {
    Cursor entry(store, 16 * i);
    const std::uint64_t count = KDX_TRY(or_layout(entry.u32_le(), "truncated container header store entries"));
    const std::uint64_t offset = KDX_TRY(or_layout(entry.u32_le(), "truncated container header store entries"));
    std::vector<std::uint64_t> list;
    // A count of 0, or an array that would pass the store's end, leaves the package with an empty
    // list. For example, entry 1 at byte 16 with offset 32 and count 2 reads 16 bytes at byte 48.
    if (count != 0 && 16 * i + offset + 8 * count <= store_size) {
      Cursor array(store, 16 * i + offset);
      list.reserve(count);
      for (std::uint64_t j = 0; j < count; ++j)
        list.push_back(KDX_TRY(or_layout(array.u64_le(), "truncated container header store entries")));
    }
    imports.insert_or_assign(ids[i], std::move(list));  // a repeated package id keeps its later list
  }
  return imports;
}

}  // namespace kdx
