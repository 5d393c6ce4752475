#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "base/endian.hpp"
#include "platform/block_codec.hpp"
#include "registry/error.hpp"
#include "registry/stage_validation.hpp"

namespace kdx {

// Random access to the stored bytes of a stage's `.ucas` where they lie (inside a pack archive):
// reads never reach outside those bytes.
class UcasSource {
 public:
  virtual ~UcasSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly out.size() bytes at `offset`; RegistryError::Io on failure.
  virtual RegistryResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Limits of the audit's reads.
inline constexpr std::uint64_t AUDIT_FIRST_READ = 65536;
inline constexpr std::uint64_t AUDIT_MAX_SUMMARY_READ = 4194304;
inline constexpr std::uint64_t AUDIT_CONTAINER_HEADER_READ = 16777216;
inline constexpr std::size_t AUDIT_MIN_ZEN_BYTES = 76;
inline constexpr std::size_t AUDIT_MAX_NON_ZEN_BYTES = 4096;
// The block bytes one audit may produce in all (stored bytes read, or decompressed bytes), so
// that chunks pointing at the same data again and again cannot make it run for minutes: a few
// times the `.ucas` itself, and never less than the floor.
inline constexpr std::uint64_t AUDIT_WORK_FACTOR = 8;
inline constexpr std::uint64_t AUDIT_WORK_FLOOR = 64 * 1024 * 1024;

struct AuditCounts {
  std::uint64_t name_maps = 0;
  std::uint64_t names = 0;
  std::uint64_t package_ids = 0;
};

// Reads the NameMap of every package chunk and holds each name against `words`, scans package
// chunks that are no Zen package byte by byte, and requires every package id the container header
// lists to be one of `allowed`. Oodle blocks go through one state of `codec`, made on first use.
// The block bytes read in all stay within AUDIT_WORK_FACTOR times the `.ucas` (or the floor).
RegistryResult<AuditCounts> audit_zen_packages(const StageUtocInfo& utoc, UcasSource& ucas,
                                               const std::set<std::uint64_t>& allowed,
                                               std::span<const std::string_view> words, const BlockCodec& codec);

// What the block reads of one audit share: the decompressor state, created when the first
// compressed block needs it, and the budget of block bytes the whole audit may produce.
class AuditReads {
 public:
  AuditReads(const BlockCodec& codec, std::uint64_t budget) : codec_(codec), budget_(budget) {}
  RegistryResult<void> decompress(std::size_t block, std::span<const std::uint8_t> stored, std::span<std::uint8_t> out);
  // Counts the bytes a block produces against the budget; fails once it is spent.
  RegistryResult<void> spend(std::uint64_t bytes);

 private:
  const BlockCodec& codec_;
  std::unique_ptr<BlockDecompressor> state_;
  std::uint64_t budget_;
  std::uint64_t spent_ = 0;
};

// The first min(limit, length) bytes of TOC entry `toc_index`, block by block. Bytes before the
// chunk's start are dropped as they arrive, so the result and the block at hand are all it holds.
RegistryResult<Bytes> read_chunk_prefix(const StageUtocInfo& utoc, UcasSource& ucas, std::uint32_t toc_index,
                                        std::uint64_t limit, AuditReads& reads);

// The first word of `words` found in the bytes (ASCII-folded), as bytes or as UTF-16LE.
std::optional<std::string_view> scan_chunk_for_sinks(std::span<const std::uint8_t> bytes,
                                                     std::span<const std::string_view> words);

// Little-endian 16-bit units of an even byte range (an odd last byte is dropped).
std::vector<std::uint16_t> collect_utf16le_units(std::span<const std::uint8_t> bytes);

}  // namespace kdx
