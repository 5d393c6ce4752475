/*
 * Audits a stage's IoStore container before it is used. Chunk prefixes are read through
 * read_chunk_prefix, which bounds-checks each block against the .ucas data and decompresses
 * non-stored blocks. It charges every block to one AuditReads budget sized from the .ucas length.
 * Package chunks have their Zen NameMap located and every name searched for the forbidden words;
 * chunks without a findable NameMap get a raw byte scan and a size cap instead. All
 * container-header package ids must be in the allowed set, and the first problem ends the audit.
 */
#include "registry/stage_audit.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/endian.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

constexpr std::uint64_t ZEN_HASH_VERSION = 0xC1640000;
constexpr std::uint8_t CHUNK_EXPORT_BUNDLE_DATA = 1;
constexpr std::uint8_t CHUNK_CONTAINER_HEADER = 6;
// Lower bound on how far locate_name_map scans when the value at offset 24 is smaller.
constexpr std::size_t MIN_NAME_SEARCH = 256;

tl::unexpected<RegistryError> bad(std::string phrase) { return tl::unexpected(RegistryError::unsupported(std::move(phrase))); }

// Where a package chunk's NameMap starts, when it is a Zen package whose NameMap can be found.
std::optional<std::size_t> locate_name_map(std::span<const std::uint8_t> b) {
  // The loads at offsets 0, 24 and 68 need b to hold at least 76 bytes; audit_package calls this
  // only once b reaches AUDIT_MIN_ZEN_BYTES.
  const std::size_t w = b.size();
  std::uint32_t versioned = load_u32_le(b, 0);
  std::uint64_t word6 = load_u32_le(b, 24);
  if (versioned == 0) return load_u64_le(b, 68) == ZEN_HASH_VERSION ? std::optional<std::size_t>(60) : std::nullopt;
  std::uint64_t n = load_u32_le(b, 68);
  // The count at 68 predicts where the constant lies: n = 2 needs 136 bytes, checks offset 128 and
  // answers 120. The size test comes first, so the load stays in range.
  if (20 * n + 96 <= w && load_u64_le(b, 20 * n + 88) == ZEN_HASH_VERSION) return static_cast<std::size_t>(20 * n + 80);
  // Otherwise bytes from 52 up to the offset-24 value, held between 256 and the buffer size, are
  // searched. A first hit below 60 means no NameMap, not a search for a later hit.
  std::uint64_t extent = std::min<std::uint64_t>(std::max<std::uint64_t>(word6, MIN_NAME_SEARCH), w);
  for (std::size_t p = 52; p + 16 <= extent; ++p)
    if (load_u64_le(b, p + 8) == ZEN_HASH_VERSION) return p < 60 ? std::nullopt : std::optional<std::size_t>(p);
  return std::nullopt;
}

// Only A-Z are lowered after conversion to UTF-8, so multi-byte characters stay as they are, and a
// word with upper-case letters never matches. An odd trailing byte of a wide name is dropped.
std::string fold_name(std::span<const std::uint8_t> raw, bool wide) {
  std::string name;
  if (wide) {
    utf16_units_to_string(collect_utf16le_units(raw), name);
  } else {
    name = latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  }
  for (char& c : name) c = ascii_lower(c);
  return name;
}

RegistryResult<void> check_name_map(std::span<const std::uint8_t> b, std::size_t base, std::uint32_t chunk,
                                    std::span<const std::string_view> words, AuditCounts& counts) {
  const std::uint64_t w = b.size();
  const std::uint64_t n = load_u32_le(b, base);
  // The test covers the 8-byte and 2-byte blocks of all n entries, so every header read below lies
  // inside b.
  if (base + 16 + 10 * n > w) return bad(fmt::format("truncated Zen NameMap in chunk #{}", chunk));
  ++counts.name_maps;
  // Entry headers follow 8 * n skipped bytes, and the name bytes follow the headers.
  std::uint64_t header = base + 16 + 8 * n;
  std::uint64_t pos = base + 16 + 10 * n;
  for (std::uint64_t i = 0; i < n; ++i, header += 2) {
    // Headers are big-endian: the top bit marks a UTF-16 name and the low 15 bits count
    // characters. So 0x8005 means 10 bytes and 0x0007 means 7.
    std::uint16_t h = static_cast<std::uint16_t>((b[header] << 8) | b[header + 1]);
    bool wide = (h & 0x8000) != 0;
    std::uint64_t length = h & 0x7FFF;
    std::uint64_t bytes = wide ? 2 * length : length;
    if (pos > std::numeric_limits<std::uint64_t>::max() - bytes)
      return bad(wide ? "wide NameMap off overflow" : "narrow NameMap off overflow");
    if (pos + bytes > w)
      return bad(fmt::format("truncated {} NameMap entry in chunk #{}", wide ? "wide" : "narrow", chunk));
    std::string name = fold_name(b.subspan(pos, bytes), wide);
    pos += bytes;
    ++counts.names;
    // The first matching word ends the audit; the names read before it stay counted.
    for (auto word : words)
      if (!word.empty() && name.find(word) != std::string::npos)
        return bad(fmt::format("forbidden dangerous symbol '{}' found in Zen package chunk #{} NameMap entry '{}'", word,
                               chunk, cut_for_message(name)));
  }
  return {};
}

RegistryResult<void> audit_package(const StageUtocInfo& utoc, UcasSource& ucas, std::uint32_t chunk,
                                   std::span<const std::string_view> words, AuditReads& reads,
                                   AuditCounts& counts) {
  Bytes b = KDX_TRY(read_chunk_prefix(utoc, ucas, chunk, AUDIT_FIRST_READ, reads));
  auto raw_scan = [&]() -> RegistryResult<void> {
    if (auto word = scan_chunk_for_sinks(b, words))
      return bad(fmt::format("dangerous execution sink '{}' detected in chunk #{}", *word, chunk));
    return {};
  };
  if (b.size() < AUDIT_MIN_ZEN_BYTES) return raw_scan();
  std::uint64_t word6 = load_u32_le(b, 24);
  // A summary size beyond the first read but within AUDIT_MAX_SUMMARY_READ triggers a second,
  // longer read from the chunk's start. That read is charged to the budget again, and a shorter
  // chunk still yields fewer bytes.
  if (word6 <= AUDIT_MAX_SUMMARY_READ && b.size() < word6)
    b = KDX_TRY(read_chunk_prefix(utoc, ucas, chunk, word6, reads));
  auto base = locate_name_map(b);
  if (!base) {
    // The raw scan runs first, so a found sink is reported ahead of the size rejection.
    KDX_TRY(raw_scan());
    if (b.size() > AUDIT_MAX_NON_ZEN_BYTES)
      return bad(fmt::format("unparseable non-Zen ExportBundleData chunk #{} ({} bytes) rejected by sandbox", chunk, b.size()));
    return {};
  }
  return check_name_map(b, *base, chunk, words, counts);
}

RegistryResult<void> audit_container_header(const StageUtocInfo& utoc, UcasSource& ucas, std::uint32_t chunk,
                                            const std::set<std::uint64_t>& allowed, AuditReads& reads,
                                            AuditCounts& counts) {
  Bytes b = KDX_TRY(read_chunk_prefix(utoc, ucas, chunk, AUDIT_CONTAINER_HEADER_READ, reads));
  KDX_TRY(parse_container_header(b));
  // Every id the header lists counts, also those past its store entries, which the import map
  // leaves out: the game mounts the package ids themselves.
  std::vector<std::uint64_t> ids = KDX_TRY(container_header_package_ids(b));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  counts.package_ids += ids.size();
  for (std::uint64_t id : ids)
    if (!allowed.contains(id))
      return bad(fmt::format("ContainerHeader references unindexed or disallowed PackageId {:#018x}", id));
  return {};
}

}  // namespace

RegistryResult<void> AuditReads::decompress(std::size_t block, std::span<const std::uint8_t> stored,
                                            std::span<std::uint8_t> out) {
  auto fail = [&](const std::string& why) {
    return tl::unexpected(RegistryError::decompression(fmt::format("Oodle decompression failed at block {}: {}", block, why)));
  };
  // The decoder state is made on the first compressed block and reused for every later one.
  if (!state_) {
    auto made = codec_.create_state();
    if (!made) return fail(made.error());
    state_ = std::move(*made);
  }
  auto done = state_->decompress(stored, out);
  if (!done) return fail(done.error());
  return {};
}

RegistryResult<void> AuditReads::spend(std::uint64_t bytes) {
  // spent_ totals the blocks of every chunk. Each charge comes before its block is read, so the
  // block that crosses the budget is never read.
  spent_ += bytes;
  if (spent_ > budget_)
    return bad(fmt::format("stage container audit stopped after reading {} block bytes (its limit is {})", spent_, budget_));
  return {};
}

std::vector<std::uint16_t> collect_utf16le_units(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return units;
}

std::optional<std::string_view> scan_chunk_for_sinks(std::span<const std::uint8_t> bytes,
                                                     std::span<const std::string_view> words) {
  // Only the chunk is folded, not the words, so words must already be lower case to match.
  std::string folded(bytes.begin(), bytes.end());
  for (char& c : folded) c = ascii_lower(c);
  for (auto word : words) {
    if (word.empty()) continue;
    std::string wide;
    // The wide form is the UTF-16LE form of an ASCII word: "ab" is also searched as a, 0, b, 0.
    // The first word in list order that matches is returned.
    for (char c : word) {
      wide += c;
      wide += '\0';
    }
    if (folded.find(word) != std::string::npos || folded.find(wide) != std::string::npos) return word;
  }
  return std::nullopt;
}

RegistryResult<Bytes> read_chunk_prefix(const StageUtocInfo& utoc, UcasSource& ucas, std::uint32_t toc_index,
                                        std::uint64_t limit, AuditReads& reads) {
  if (toc_index >= utoc.offsets_and_lengths.size()) return bad("chunk index out of bounds");
  const OffsetAndLength& chunk = utoc.offsets_and_lengths[toc_index];
  if (chunk.length == 0) return Bytes{};
  const std::uint64_t bs = utoc.compression_block_size;
  // Chunk offsets run over the uncompressed stream cut into bs-byte blocks: with bs 65536 and
  // offset 70000, reading starts at block 1, 4464 bytes in.
  const std::uint64_t skip = chunk.offset % bs;
  const std::uint64_t take = std::min(limit, chunk.length);
  if (take > std::numeric_limits<std::uint64_t>::max() - skip) return bad("chunk read length overflow");
  ChunkAssembler out(skip, take);
  out.reserve(take);
  for (std::uint64_t k = chunk.offset / bs; out.needs_more(); ++k) {
    if (k >= utoc.compression_blocks.size()) return bad("utoc block index out of bounds");
    const CompressionBlock& block = utoc.compression_blocks[k];
    // The block's stored bytes must lie inside the .ucas entry itself, never beyond it.
    if (block.offset > ucas.size() || block.compressed_size > ucas.size() - block.offset)
      return bad(fmt::format("utoc block {} lies outside the .ucas data", k));
    // A compressed block costs the larger of its stored and decoded sizes, and a stored block its
    // stored size, charged before any read.
    KDX_TRY(reads.spend(std::max(block.compressed_size, block.method == 0 ? 0 : block.uncompressed_size)));
    Bytes stored(block.compressed_size);
    KDX_TRY(ucas.read_at(block.offset, stored));
    if (block.method == 0) {
      out.add(stored);
      continue;
    }
    KDX_TRY(check_oodle_method(block, utoc.compression_methods));
    Bytes decoded(block.uncompressed_size, 0);
    KDX_TRY(reads.decompress(k, stored, decoded));
    out.add(decoded);
  }
  return out.finish();
}

RegistryResult<AuditCounts> audit_zen_packages(const StageUtocInfo& utoc, UcasSource& ucas,
                                               const std::set<std::uint64_t>& allowed,
                                               std::span<const std::string_view> words, const BlockCodec& codec) {
  // most caps the .ucas size, so AUDIT_WORK_FLOOR + AUDIT_WORK_FACTOR * size cannot overflow.
  constexpr std::uint64_t most = (std::numeric_limits<std::uint64_t>::max() - AUDIT_WORK_FLOOR) / AUDIT_WORK_FACTOR;
  AuditReads reads(codec, AUDIT_WORK_FLOOR + AUDIT_WORK_FACTOR * std::min(ucas.size(), most));
  AuditCounts counts;
  // Only export-bundle and container-header chunks are read; other types are skipped, and the
  // first failing chunk ends the loop.
  for (std::uint32_t i = 0; i < utoc.chunk_ids.size(); ++i) {
    std::uint8_t type = utoc.chunk_ids[i].type();
    if (type == CHUNK_EXPORT_BUNDLE_DATA) KDX_TRY(audit_package(utoc, ucas, i, words, reads, counts));
    if (type == CHUNK_CONTAINER_HEADER) KDX_TRY(audit_container_header(utoc, ucas, i, allowed, reads, counts));
  }
  return counts;
}

}  // namespace kdx
