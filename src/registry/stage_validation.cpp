/*
 * Validates the bytes of a stage's .utoc and .pak before they are accepted. validate_stage_utoc
 * checks the header's fields and flags, derives where the directory index starts from the header's
 * counts, decodes the TOC tables, and parses the directory index. That parse reads the mount point
 * string, then the node and string tables (read_tables), then walks the tree into full file paths
 * with their TOC indexes, bounding depth, cycles and path lengths. check_empty_pak_stub accepts
 * either the exact stub bytes or a pak whose footer leads to a primary index listing zero files.
 * Every rejection is RegistryError::unsupported with a message.
 */
#include "registry/stage_validation.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/cursor.hpp"
#include "base/endian.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "registry/container_writer.hpp"

namespace kdx {

namespace {

// Marks an absent name, child, sibling or file link in the node tables.
constexpr std::uint32_t NONE = 0xFFFFFFFF;

tl::unexpected<RegistryError> layout(std::string phrase) {
  return tl::unexpected(RegistryError::unsupported(std::move(phrase)));
}

RegistryResult<std::uint32_t> read_u32(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  // The overflow check comes first so that pos + 4 below cannot wrap; pos advances only when a
  // value is read.
  if (pos > std::numeric_limits<std::size_t>::max() - 4) return layout("directory index offset overflow");
  if (bytes.size() < 4 || pos > bytes.size() - 4) return layout("truncated directory index u32");
  std::uint32_t v = load_u32_le(bytes, pos);
  pos += 4;
  return v;
}

struct DirectoryNode {
  std::uint32_t name, first_child, next_sibling, first_file;
};
struct FileNode {
  std::uint32_t name, next_file, toc_index;
};

// The tables of the index, each count bounded and checked against the bytes left before sizing.
struct IndexTables {
  std::vector<DirectoryNode> directories;
  std::vector<FileNode> files;
  std::vector<std::string> strings;
};

RegistryResult<IndexTables> read_tables(std::span<const std::uint8_t> bytes, std::size_t& p) {
  IndexTables t;
  std::uint32_t d = KDX_TRY(read_u32(bytes, p));
  if (d < 1 || d > MAX_STAGE_DIRECTORIES) return layout(fmt::format("invalid directory node count {} in utoc", d));
  // read_u32 leaves p no further than the end, so the subtraction cannot wrap. Checking 16 bytes
  // per node here bounds the reserve by the input's size.
  if (bytes.size() - p < std::size_t{16} * d) return layout("truncated directory node table in utoc");
  t.directories.reserve(d);
  for (std::uint32_t i = 0; i < d; ++i)
    t.directories.push_back({*read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p)});

  std::uint32_t f = KDX_TRY(read_u32(bytes, p));
  if (f < 1 || f > MAX_STAGE_FILES) return layout(fmt::format("invalid file node count {} in utoc", f));
  if (bytes.size() - p < std::size_t{12} * f) return layout("truncated file node table in utoc");
  t.files.reserve(f);
  for (std::uint32_t i = 0; i < f; ++i) t.files.push_back({*read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p)});

  std::uint32_t s = KDX_TRY(read_u32(bytes, p));
  if (s > MAX_STAGE_STRINGS) return layout("excessive string table count in utoc");
  // Each string needs at least its 4-byte length, so this is only a lower bound; each read below
  // checks its own length.
  if (bytes.size() - p < std::size_t{4} * s) return layout("truncated string table in utoc");
  t.strings.reserve(s);
  for (std::uint32_t i = 0; i < s; ++i) t.strings.push_back(KDX_TRY(read_dir_index_fstring(bytes, p)));
  return t;
}

// Joins a path piece and counts it against the walk's byte budget.
class PathBudget {
 public:
  RegistryResult<std::string> join(const std::string& prefix, const std::string& name) {
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (path.size() > MAX_STAGE_PATH_BYTES)
      return layout(fmt::format("directory index path exceeds {} bytes", MAX_STAGE_PATH_BYTES));
    // The total counts every joined path, directories and files alike, across the whole walk.
    used_ += path.size();
    if (used_ > MAX_STAGE_TOTAL_PATH_BYTES)
      return layout(fmt::format("directory index paths exceed {} bytes in total", MAX_STAGE_TOTAL_PATH_BYTES));
    return path;
  }

 private:
  std::size_t used_ = 0;
};

// A directory waiting on the walk's stack. Its prefix is its parent's path, held once in the walk's
// list of paths and shared by all the parent's children, so a long path with many children costs
// no more than the path itself.
struct PendingDirectory {
  std::size_t prefix;
  std::uint32_t index;
  std::size_t depth;
};

// Depth-first walk from directory 0 with an explicit stack. Each directory may be reached only
// once, so a cycle or a directory shared by two parents fails the whole index.
RegistryResult<std::vector<StageUtocFile>> walk(const IndexTables& t) {
  const std::size_t d = t.directories.size(), f = t.files.size(), s = t.strings.size();
  std::vector<bool> visited(d, false);
  // A file node reached from two directories would repeat its whole chain once per directory.
  std::vector<bool> file_taken(f, false);
  std::vector<StageUtocFile> result;
  std::vector<std::string> paths{""};  // the root's, then one per named directory
  std::vector<PendingDirectory> stack{{0, 0, 0}};
  PathBudget budget;
  while (!stack.empty()) {
    const PendingDirectory top = stack.back();
    stack.pop_back();
    if (top.depth > MAX_STAGE_DIRECTORY_DEPTH || top.index >= d || visited[top.index])
      return layout("invalid or cyclic directory tree in utoc");
    visited[top.index] = true;
    const DirectoryNode& dir = t.directories[top.index];
    std::size_t path = top.prefix;  // an unnamed directory shares its parent's path
    if (dir.name != NONE) {
      if (dir.name >= s) return layout("out-of-bounds dir string idx");
      std::string joined = KDX_TRY(budget.join(paths[top.prefix], t.strings[dir.name]));
      paths.push_back(std::move(joined));
      path = paths.size() - 1;
    }
    std::size_t taken = 0;
    // Marking files taken rejects a file chain that loops back or joins another directory's chain.
    for (std::uint32_t i = dir.first_file; i != NONE; i = t.files[i].next_file) {
      if (taken > f || i >= f || file_taken[i]) return layout("invalid or cyclic file list in utoc");
      file_taken[i] = true;
      ++taken;
      const FileNode& file = t.files[i];
      if (file.name >= s) return layout("out-of-bounds file string idx");
      result.push_back({KDX_TRY(budget.join(paths[path], t.strings[file.name])), file.toc_index});
    }
    std::size_t children = 0;
    for (std::uint32_t c = dir.first_child; c != NONE; c = t.directories[c].next_sibling) {
      // Sibling links are not marked visited, so this counter is what stops a sibling chain that
      // loops.
      if (children > d || c >= d) return layout("invalid or cyclic sibling chain in utoc");
      ++children;
      // Children are popped in reverse of their chain order, so the last sibling's subtree is
      // listed first.
      stack.push_back({path, c, top.depth + 1});
    }
  }
  return result;
}

}  // namespace

// The result and pos are left unchanged on failure, since the read works on a copy of the
// position. A length of 5 followed by "Game" and a NUL yields "Game" and advances pos by 9. A
// length of 0 yields "" after 4 bytes, and a length of -3 reads 6 bytes as UTF-16LE.
RegistryResult<std::string> read_dir_index_fstring(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  std::size_t p = pos;
  auto n = static_cast<std::int32_t>(KDX_TRY(read_u32(bytes, p)));
  std::string text;
  if (n > 0) {
    auto len = static_cast<std::size_t>(n);
    if (p > std::numeric_limits<std::size_t>::max() - len) return layout("directory index fstring overflow");
    if (bytes.size() - p < len) return layout("truncated directory index fstring");
    auto raw = bytes.subspan(p, len);
    // Only one trailing NUL is dropped; len is at least 1 here, so raw is not empty.
    if (raw.back() == 0) raw = raw.first(len - 1);
    text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    p += len;
  } else if (n == std::numeric_limits<std::int32_t>::min()) {
    // INT32_MIN has no positive int32 counterpart and is refused outright.
    return layout("invalid i32::MIN wide directory index fstring length");
  } else if (n < 0) {
    std::size_t units = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
    std::size_t len = units * 2;
    if (p > std::numeric_limits<std::size_t>::max() - len) return layout("wide fstring overflow");
    if (bytes.size() - p < len) return layout("truncated wide directory index fstring");
    std::vector<std::uint16_t> code_units(units);
    for (std::size_t i = 0; i < units; ++i)
      code_units[i] = static_cast<std::uint16_t>(bytes[p + 2 * i] | (bytes[p + 2 * i + 1] << 8));
    // units is at least 1 here, so back() has an element to read.
    if (code_units.back() == 0) code_units.pop_back();
    utf16_units_to_string(code_units, text);
    p += len;
  }
  pos = p;
  return text;
}

RegistryResult<StageDirectoryIndex> validate_directory_index(std::span<const std::uint8_t> bytes) {
  std::size_t p = 0;
  StageDirectoryIndex index;
  // The mount point string precedes the tables in the index bytes.
  index.mount_point = KDX_TRY(read_dir_index_fstring(bytes, p));
  IndexTables tables = KDX_TRY(read_tables(bytes, p));
  index.files = KDX_TRY(walk(tables));
  return index;
}

}  // namespace kdx

namespace kdx {

namespace {

constexpr std::uint32_t PAK_MAGIC = 0x5A6F12E1;
// Distances from the end of the pak at which a footer is tried, in this order.
constexpr std::array<std::size_t, 5> PAK_FOOTER_SIZES = {204, 221, 196, 195, 164};

tl::unexpected<RegistryError> bad(std::string phrase) { return tl::unexpected(RegistryError::unsupported(std::move(phrase))); }

// Position of the directory index (the end of the method names), with the header's counts.
RegistryResult<std::uint64_t> names_end(const UtocHeader& h) {
  // Per entry, a 12-byte chunk id plus two 5-byte values; 4 bytes per hash seed and per unhashed
  // chunk; 12 bytes per compression block. Only the addition of the name bytes is checked for
  // overflow.
  std::uint64_t blocks_start = kUtocHeaderSize + 22ull * h.entry_count + 4ull * h.perfect_hash_seed_count +
                               4ull * h.chunks_without_perfect_hash_count + 12ull * h.compressed_block_count;
  std::uint64_t names = std::uint64_t{h.compression_method_count} * h.compression_method_name_length;
  if (names > std::numeric_limits<std::uint64_t>::max() - blocks_start) return bad("utoc offset overflow");
  return blocks_start + names;
}

RegistryResult<void> check_stage_header(const UtocHeader& h) {
  if (h.version != kUtocVersion) return bad(fmt::format("unsupported utoc version {} (expected {})", h.version, kUtocVersion));
  if (h.block_entry_size != 12 || h.header_size != kUtocHeaderSize)
    return bad(fmt::format("unexpected utoc header_size={} block_entry_size={}", h.header_size, h.block_entry_size));
  if (h.compression_block_size == 0) return bad("utoc compression_block_size must be > 0");
  if (h.entry_count == 0) return bad("utoc entry_count is 0 (empty container rejected)");
  // Encryption is checked before the index flag, so an encrypted, unindexed container reports
  // encryption.
  if (h.container_flags & CONTAINER_FLAG_ENCRYPTED) return bad("encrypted .utoc containers are forbidden by stage sandbox");
  if (!(h.container_flags & CONTAINER_FLAG_INDEXED))
    return bad("unindexed .utoc containers (missing CONTAINER_FLAG_INDEXED) are forbidden by stage sandbox");
  if (h.dir_index_size == 0) return bad("utoc dir_index_size is 0 (missing directory index rejected)");
  return {};
}

// The TOC tables up to the method names; every byte is known to be present.
void decode_tables(std::span<const std::uint8_t> utoc, const UtocHeader& h, StageUtocInfo& info) {
  // The unchecked reads rely on validate_stage_utoc having confirmed the bytes reach past the
  // directory index, which lies after these tables.
  Cursor c(utoc, kUtocHeaderSize);
  info.chunk_ids.resize(h.entry_count);
  for (auto& id : info.chunk_ids) std::copy_n(c.bytes(12)->begin(), 12, id.bytes.begin());
  info.offsets_and_lengths.resize(h.entry_count);
  for (auto& ol : info.offsets_and_lengths) ol = {*c.u40_be(), *c.u40_be()};
  (void)c.skip(4ull * h.perfect_hash_seed_count + 4ull * h.chunks_without_perfect_hash_count);
  info.compression_blocks.resize(h.compressed_block_count);
  for (auto& b : info.compression_blocks)
    b = {*c.u40_le(), *c.u24_le(), *c.u24_le(), *c.u8()};
  info.compression_methods =
      read_method_names(utoc.subspan(c.position()), h.compression_method_count, h.compression_method_name_length);
}

struct PakIndex {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::size_t footer = 0;  // where the footer begins
};

// One footer layout at `d`: none when it does not match, an error when its index is encrypted.
RegistryResult<std::optional<PakIndex>> try_pak_footer(std::span<const std::uint8_t> pak, std::size_t d) {
  const std::size_t len = pak.size();
  // First layout: magic at `d`, an encryption byte just before it, and the index offset and size 8
  // and 16 bytes after it. A version outside 8 to 11 falls through to the next layout.
  if (d + 24 <= len && load_u32_le(pak, d) == PAK_MAGIC) {
    if (d > 0 && pak[d - 1] != 0) return bad("encrypted .pak index is forbidden");
    std::uint32_t version = load_u32_le(pak, d + 4);
    if (version >= 8 && version <= 11) return PakIndex{load_u64_le(pak, d + 8), load_u64_le(pak, d + 16), d};
  }
  // Second layout: encryption byte at d + 16, magic at d + 17, offset and size at d + 25 and d +
  // 33.
  if (d + 41 <= len && load_u32_le(pak, d + 17) == PAK_MAGIC) {
    if (pak[d + 16] != 0) return bad("encrypted .pak index is forbidden");
    std::uint32_t version = load_u32_le(pak, d + 21);
    if (version >= 8 && version <= 11) return PakIndex{load_u64_le(pak, d + 25), load_u64_le(pak, d + 33), d};
  }
  return std::optional<PakIndex>();
}

RegistryResult<void> check_pak_primary_index(std::span<const std::uint8_t> pak, const PakIndex& index) {
  const std::uint64_t o = index.offset, s = index.size;
  // The index must have more than 7 bytes and end no later than the footer, so the loads below
  // stay inside the pak.
  if (!(s > 7 && o <= std::numeric_limits<std::uint64_t>::max() - s && o + s <= index.footer))
    return bad("invalid .pak primary index bounds");
  auto m = static_cast<std::int32_t>(load_u32_le(pak, o));
  if (m == std::numeric_limits<std::int32_t>::min()) return bad("invalid .pak mount point length");
  // A negative mount length counts UTF-16 units, two bytes each, capped at 2147483647. A length of
  // 5 puts the file count at offset o + 9.
  std::uint64_t mount_bytes = m >= 0 ? static_cast<std::uint64_t>(m) : std::min<std::uint64_t>(2ull * -static_cast<std::int64_t>(m), 2147483647);
  // This guarantees the 4-byte file count after the mount string lies inside the index.
  if (s < mount_bytes + 8) return bad("truncated .pak primary index");
  auto files = static_cast<std::int32_t>(load_u32_le(pak, o + 4 + mount_bytes));
  if (files != 0)
    return bad(fmt::format(".pak contains {} mounted file(s); stage .pak must be an empty 0-file stub", files));
  return {};
}

}  // namespace

RegistryResult<StageUtocInfo> validate_stage_utoc(std::span<const std::uint8_t> utoc) {
  if (utoc.size() < kUtocHeaderSize) return bad("utoc shorter than 144-byte header");
  if (!std::equal(kUtocMagic.begin(), kUtocMagic.end(), utoc.begin())) return bad("invalid utoc magic");
  Cursor cursor(utoc);
  // The size check above makes the header read succeed, so its result is dereferenced directly.
  UtocHeader header = *read_utoc_header(cursor);
  KDX_TRY(check_stage_header(header));
  std::uint64_t index_start = KDX_TRY(names_end(header));
  if (header.dir_index_size > std::numeric_limits<std::uint64_t>::max() - index_start) return bad("utoc dir_index overflow");
  // The directory index must lie wholly inside the utoc; decode_tables depends on this.
  if (utoc.size() < index_start + header.dir_index_size) return bad("truncated utoc directory index");

  StageUtocInfo info;
  decode_tables(utoc, header, info);
  auto index = KDX_TRY(validate_directory_index(utoc.subspan(index_start, header.dir_index_size)));
  // An index that parses but names no file is still refused.
  if (index.files.empty()) return bad("utoc directory index contains zero files (rejected)");
  info.mount_point = std::move(index.mount_point);
  info.files = std::move(index.files);
  info.container_id = header.container_id;
  info.compression_block_size = header.compression_block_size;
  info.partition_size = header.partition_size;
  info.container_flags = header.container_flags;
  return info;
}

RegistryResult<void> check_empty_pak_stub(std::span<const std::uint8_t> pak) {
  const std::size_t len = pak.size();
  // The size cap comes before any parsing.
  if (len > MAX_STAGE_PAK_BYTES)
    return bad(fmt::format(".pak exceeds maximum empty stub size ({} > {} bytes)", len, MAX_STAGE_PAK_BYTES));
  // Exact equality with the known stub accepts at once.
  if (std::equal(pak.begin(), pak.end(), EMPTY_PAK_STUB_347.begin(), EMPTY_PAK_STUB_347.end())) return {};
  for (std::size_t footer : PAK_FOOTER_SIZES) {
    if (footer > len) continue;
    // An encrypted index at any candidate ends the check with an error. The first candidate that
    // matches decides the result; later footer sizes are not tried.
    auto index = KDX_TRY(try_pak_footer(pak, len - footer));
    if (index) return check_pak_primary_index(pak, *index);
  }
  return bad(".pak is not a valid empty UE5 Pak stub (expected EMPTY_PAK_STUB_347 or 0-entry unencrypted UE Pak)");
}

}  // namespace kdx
