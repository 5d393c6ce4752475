/*
 * Writes a set of Zen packages as one uncompressed IoStore container. write_merged_container lists
 * each package as an export-bundle chunk, followed by a container-header chunk, and plans their
 * offsets and blocks before touching disk. It then streams the chunks into the .ucas while hashing
 * them. Next it assembles the .utoc from the header, chunk ids, 40-bit offset and length pairs,
 * block records, a directory index of package paths and the chunk hashes. Last comes the fixed
 * empty .pak, and each I/O error carries the folder or file it concerns.
 */
#include "registry/container_writer.hpp"

#include <algorithm>
#include <numeric>

#include "base/blake3.hpp"
#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/try.hpp"
#include "registry/name_hash.hpp"

namespace kdx {

namespace {

// The .utoc stores offsets and lengths in 40 bits, so every planned value must stay below 2^40.
constexpr std::uint64_t kLimit40 = 1ULL << 40;
// Marks an absent name, child, sibling or file link in the directory index.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::uint64_t block_count_of(std::uint64_t size) {
  // A zero-size chunk still takes one block: 0 gives 1, 0x10000 gives 1, 0x10001 gives 2.
  return size == 0 ? 1 : (size + kMergedBlockSize - 1) / kMergedBlockSize;
}

}  // namespace

RegistryResult<ContainerLayout> plan_container_layout(std::span<const std::uint64_t> chunk_sizes) {
  // Check every number first, so that nothing is laid out (or written) for a container too large.
  std::uint64_t blocks = 0;
  std::uint64_t stored = 0;
  for (std::uint64_t size : chunk_sizes) {
    // Rejects a chunk of 2^40 bytes or more, a start offset (blocks so far times the block size)
    // at 2^40 or more, or a stored total that would pass 2^40 - 1. Because stored never exceeds
    // 2^40 - 1 after a pass, the subtraction cannot wrap.
    if (size >= kLimit40 || blocks * kMergedBlockSize >= kLimit40 || size > kLimit40 - 1 - stored)
      return tl::unexpected(RegistryError::unsupported("merged container exceeds the 40-bit offsets of its table of contents"));
    blocks += block_count_of(size);
    stored += size;
  }

  ContainerLayout layout;
  layout.entries.reserve(chunk_sizes.size());
  layout.blocks.reserve(blocks);
  std::uint64_t ucas_position = 0;
  for (std::uint64_t size : chunk_sizes) {
    // The entry offset counts whole blocks, so each chunk starts on a 0x10000 boundary of the
    // uncompressed space, while ucas_position packs stored bytes with no gap. Sizes 0x18000 then 0
    // give entries at 0 and 0x20000 and blocks at 0, 0x10000 and 0x18000.
    layout.entries.push_back({layout.blocks.size() * std::uint64_t{kMergedBlockSize}, size});
    // An empty chunk gets a zero-length block, so each chunk owns block_count_of(size) blocks, the
    // count write_ucas steps by.
    if (size == 0) layout.blocks.push_back({ucas_position, 0, 0, 0});
    for (std::uint64_t at = 0; at < size; at += kMergedBlockSize) {
      auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMergedBlockSize, size - at));
      // Stored and uncompressed sizes are equal and the method index is 0, since nothing is
      // compressed.
      layout.blocks.push_back({ucas_position, piece, piece, 0});
      ucas_position += piece;
    }
  }
  return layout;
}

Bytes build_container_header(std::uint64_t container_id, const std::vector<MergedPackage>& packages) {
  std::vector<const MergedPackage*> order;
  for (const auto& p : packages) order.push_back(&p);
  // The stable sort keeps equal package ids in input order; the id list and the import arrays
  // below both follow this order.
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->package_id < b->package_id; });
  const std::uint64_t n = order.size();
  std::uint64_t total_imports = 0;
  for (auto* p : order) total_imports += p->imported_package_ids.size();

  Bytes out;
  push_u32_le(out, kContainerHeaderSignature);
  push_u32_le(out, kMergedContainerHeaderVersion);
  push_u64_le(out, container_id);
  push_u32_le(out, static_cast<std::uint32_t>(n));
  for (auto* p : order) push_u64_le(out, p->package_id);
  // The byte size of the entry array (16 per package) plus all import ids (8 each).
  push_u32_le(out, static_cast<std::uint32_t>(16 * n + 8 * total_imports));
  std::uint64_t imports_before = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t count = order[i]->imported_package_ids.size();
    push_u32_le(out, static_cast<std::uint32_t>(count));
    // The offset runs from this entry's start to its first import id. With n = 2 and 3 imports in
    // the first package, entry 0 gets 32 and entry 1 gets 16 + 24 = 40; a package without imports
    // gets 0.
    push_u32_le(out, count == 0 ? 0 : static_cast<std::uint32_t>((n - i) * 16 + 8 * imports_before));
    push_u64_le(out, 0);
    imports_before += count;
  }
  for (auto* p : order)
    for (std::uint64_t id : p->imported_package_ids) push_u64_le(out, id);
  // Empty optional-segment ids and entries, redirect name map, localized packages, redirects.
  out.insert(out.end(), 20, 0);
  push_u64_le(out, out.size() + 16);  // soft package references: offset of the field below
  push_u64_le(out, 4);
  push_u32_le(out, 0);
  // Zero-pads to the next multiple of 16: 61 bytes become 64.
  out.resize((out.size() + 15) / 16 * 16, 0);
  return out;
}

std::uint32_t intern_dir_index_string(DirIndexStrings& table, std::string_view text) {
  // The map's transparent comparator finds a string_view without building a string; a new text
  // takes the next index, so indices follow first use.
  if (auto found = table.index.find(text); found != table.index.end()) return found->second;
  auto index = static_cast<std::uint32_t>(table.strings.size());
  table.strings.emplace_back(text);
  table.index.emplace(std::string(text), index);
  return index;
}

namespace {

struct DirEntry {
  // Links are indices into the dirs or file_entries vectors; entry 0 is the root and has no name.
  std::uint32_t name = kNone, first_child = kNone, next_sibling = kNone, first_file = kNone;
};
struct FileEntry {
  std::uint32_t name = kNone, next_file = kNone, toc_index = 0;
};

std::vector<std::string_view> path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view piece = path.substr(0, slash);
    // Empty pieces are dropped, so "/a//b" splits into a and b; a piece with no slash after it
    // ends the loop.
    if (!piece.empty()) pieces.push_back(piece);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return pieces;
}

// The child directory of `parent` named `name`, made (at the front of the chain) when missing.
std::uint32_t child_directory(std::vector<DirEntry>& dirs, std::uint32_t parent, std::uint32_t name) {
  // Searches the sibling chain linearly; a new directory is put at the front, so siblings run
  // newest first.
  for (std::uint32_t d = dirs[parent].first_child; d != kNone; d = dirs[d].next_sibling)
    if (dirs[d].name == name) return d;
  auto made = static_cast<std::uint32_t>(dirs.size());
  dirs.push_back({name, kNone, dirs[parent].first_child, kNone});
  dirs[parent].first_child = made;
  return made;
}

void push_fstring(Bytes& out, std::string_view text) {
  // The length counts the NUL, the form read_fstring takes for a positive length: "ab" writes 3,
  // then a, b and 0.
  push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  push_u8(out, 0);
}

}  // namespace

Bytes build_directory_index(const std::vector<std::pair<std::string, std::uint32_t>>& files) {
  std::vector<DirEntry> dirs(1);
  std::vector<FileEntry> file_entries;
  DirIndexStrings strings;
  for (const auto& [path, toc_index] : files) {
    auto pieces = path_pieces(path);
    // A path of only slashes, or an empty one, names no file and is skipped.
    if (pieces.empty()) continue;
    std::uint32_t dir = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
      dir = child_directory(dirs, dir, intern_dir_index_string(strings, pieces[i]));
    std::uint32_t name = intern_dir_index_string(strings, pieces.back());
    // Each file is put at the front of its directory's chain, so a chain lists files in reverse
    // input order.
    file_entries.push_back({name, dirs[dir].first_file, toc_index});
    dirs[dir].first_file = static_cast<std::uint32_t>(file_entries.size() - 1);
  }

  Bytes out;
  push_fstring(out, kMountPoint);
  // Directories, files and strings are written as counted arrays in vector order, so each stored
  // link is an index into them or kNone.
  push_u32_le(out, static_cast<std::uint32_t>(dirs.size()));
  for (const auto& d : dirs) {
    push_u32_le(out, d.name);
    push_u32_le(out, d.first_child);
    push_u32_le(out, d.next_sibling);
    push_u32_le(out, d.first_file);
  }
  push_u32_le(out, static_cast<std::uint32_t>(file_entries.size()));
  for (const auto& f : file_entries) {
    push_u32_le(out, f.name);
    push_u32_le(out, f.next_file);
    push_u32_le(out, f.toc_index);
  }
  push_u32_le(out, static_cast<std::uint32_t>(strings.strings.size()));
  for (const auto& s : strings.strings) push_fstring(out, s);
  return out;
}

namespace {

using ChunkMeta = std::array<std::uint8_t, 24>;

RegistryResult<void> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Failures to create, write or close all become errors naming this path.
  const auto io_error = registry_io_error_at(path);
  auto file = KDX_TRY(OutputFile::create(path).map_error(io_error));
  KDX_TRY(file.write(bytes).map_error(io_error));
  return file.close().map_error(io_error);
}

// Streams the chunks into the `.ucas` block by block and gives each chunk's meta.
RegistryResult<std::vector<ChunkMeta>> write_ucas(const std::filesystem::path& path,
                                                  const std::vector<std::span<const std::uint8_t>>& chunks,
                                                  const ContainerLayout& layout) {
  const auto io_error = registry_io_error_at(path);
  auto file = KDX_TRY(OutputFile::create(path).map_error(io_error));
  std::vector<ChunkMeta> metas;
  std::size_t block = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Blake3 hasher;
    std::size_t written = 0;
    // Walks this chunk's blocks from where the previous chunk's ended, slicing by each block's
    // size, so the layout must come from these same chunk sizes.
    for (std::size_t k = block; k < block + block_count_of(chunks[i].size()); ++k) {
      auto piece = chunks[i].subspan(written, layout.blocks[k].compressed_size);
      KDX_TRY(file.write(piece).map_error(io_error));
      hasher.update(piece);
      written += piece.size();
    }
    block += block_count_of(chunks[i].size());
    ChunkMeta meta{};
    auto digest = hasher.finish();
    // Keeps the first 20 digest bytes; the last 4 bytes of the 24-byte meta stay zero.
    std::copy_n(digest.begin(), 20, meta.begin());
    metas.push_back(meta);
  }
  KDX_TRY(file.close().map_error(io_error));
  return metas;
}

Bytes assemble_utoc(std::uint64_t container_id, const std::vector<ChunkId>& ids, const ContainerLayout& layout,
                    const Bytes& directory_index, const std::vector<ChunkMeta>& metas) {
  UtocHeader header;
  // The counts and sizes set here describe the sections pushed below, in this same order.
  header.entry_count = static_cast<std::uint32_t>(ids.size());
  header.compressed_block_count = static_cast<std::uint32_t>(layout.blocks.size());
  header.compression_method_name_length = 32;
  header.compression_block_size = kMergedBlockSize;
  header.dir_index_size = static_cast<std::uint32_t>(directory_index.size());
  header.partition_count = 1;
  header.container_id = container_id;
  header.container_flags = CONTAINER_FLAG_INDEXED;
  header.partition_size = kSinglePartition;

  Bytes out;
  push_utoc_header(out, header);
  for (const auto& id : ids) push_bytes(out, id.bytes);
  for (const auto& entry : layout.entries) {
    // Each entry is two 40-bit big-endian values, which plan_container_layout kept below 2^40.
    push_u40_be(out, entry.offset);
    push_u40_be(out, entry.length);
  }
  for (const auto& block : layout.blocks) push_compression_block(out, block);
  push_bytes(out, directory_index);
  for (const auto& meta : metas) push_bytes(out, meta);
  return out;
}

}  // namespace

RegistryResult<ContainerPaths> write_merged_container(const std::filesystem::path& folder, std::string_view base_name,
                                                      const std::vector<MergedPackage>& packages) {
  // The base name gives the container id, used both as the header chunk's id and inside the header
  // itself.
  const std::uint64_t container_id = hash_lower_utf16(base_name);
  const Bytes header_chunk = build_container_header(container_id, packages);

  // The chunk list: the packages in input order, then the container header.
  std::vector<ChunkId> ids;
  std::vector<std::span<const std::uint8_t>> chunks;
  std::vector<std::uint64_t> sizes;
  for (const auto& p : packages) {
    ids.push_back(ChunkId::make(p.package_id, ChunkType::ExportBundleData));
    chunks.push_back(p.package_bytes);
  }
  // The header chunk comes last, so package i keeps TOC index i, the index the directory index
  // gives it below; the header chunk gets no path.
  ids.push_back(ChunkId::make(container_id, ChunkType::ContainerHeader));
  chunks.push_back(header_chunk);
  for (auto chunk : chunks) sizes.push_back(chunk.size());
  // Planning comes before create_directories, so an oversize container fails before any folder or
  // file is made.
  const ContainerLayout layout = KDX_TRY(plan_container_layout(sizes));

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return tl::unexpected(RegistryError::io_at(folder, ec));
  const std::string base(base_name);
  ContainerPaths paths{folder / path_from_utf8(base + ".utoc"), folder / path_from_utf8(base + ".ucas"),
                       folder / path_from_utf8(base + ".pak")};

  // The .ucas goes first because the chunk hashes it yields go into the .utoc.
  const std::vector<ChunkMeta> metas = KDX_TRY(write_ucas(paths.ucas_path, chunks, layout));
  std::vector<std::pair<std::string, std::uint32_t>> files;
  for (std::size_t i = 0; i < packages.size(); ++i) files.emplace_back(packages[i].package_path, static_cast<std::uint32_t>(i));
  const Bytes utoc = assemble_utoc(container_id, ids, layout, build_directory_index(files), metas);
  KDX_TRY(write_whole_file(paths.utoc_path, utoc));
  KDX_TRY(write_whole_file(paths.pak_path, EMPTY_PAK_STUB_347));
  return paths;
}

}  // namespace kdx
