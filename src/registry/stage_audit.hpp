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

struct AuditCounts {
  std::uint64_t name_maps = 0;
  std::uint64_t names = 0;
  std::uint64_t package_ids = 0;
};

// Reads the NameMap of every package chunk and holds each name against `words`, scans package
// chunks that are no Zen package byte by byte, and requires every package id of the container
// header to be one of `allowed`. Oodle blocks go through one state of `codec`, made on first use.
RegistryResult<AuditCounts> audit_zen_packages(const StageUtocInfo& utoc, UcasSource& ucas,
                                               const std::set<std::uint64_t>& allowed,
                                               std::span<const std::string_view> words, const BlockCodec& codec);

// The decompressor state of one audit, created when the first compressed block needs it.
class AuditDecompressor {
 public:
  explicit AuditDecompressor(const BlockCodec& codec) : codec_(codec) {}
  RegistryResult<void> decompress(std::size_t block, std::span<const std::uint8_t> stored, std::span<std::uint8_t> out);

 private:
  const BlockCodec& codec_;
  std::unique_ptr<BlockDecompressor> state_;
};

// The first min(limit, length) bytes of TOC entry `toc_index`, block by block.
RegistryResult<Bytes> read_chunk_prefix(const StageUtocInfo& utoc, UcasSource& ucas, std::uint32_t toc_index,
                                        std::uint64_t limit, AuditDecompressor& decompressor);

// The first word of `words` found in the bytes (ASCII-folded), as bytes or as UTF-16LE.
std::optional<std::string_view> scan_chunk_for_sinks(std::span<const std::uint8_t> bytes,
                                                     std::span<const std::string_view> words);

// Little-endian 16-bit units of an even byte range (an odd last byte is dropped).
std::vector<std::uint16_t> collect_utf16le_units(std::span<const std::uint8_t> bytes);

}  // namespace kdx
