#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/endian.hpp"
#include "registry/error.hpp"
#include "registry/fname.hpp"

namespace kdx {

inline constexpr std::uint32_t kPackageFileTag = 0x9E2A83C1;
inline constexpr std::uint64_t kNameMapHashVersion = 0xC1640000;
inline constexpr std::size_t kZenSummaryWords = 15;
inline constexpr std::size_t kMaxFNameBytes = 256;

// A cooked package in Zen form with exactly one export (the DataTable): its summary, NameMap,
// the header bytes after the NameMap and the export data. Only what relocation needs is read;
// every other header byte is carried unchanged.
struct ZenPackage {
  std::vector<std::string> names;                              // NameMap entries, case preserved
  std::unordered_map<std::string, std::uint32_t> name_lookup;  // A-Z folded name -> first index
  std::uint32_t parsed_name_count = 0;                         // names at this index and later were appended
  std::array<std::uint32_t, kZenSummaryWords> summary{};
  Bytes header_tail;  // from summary word 6 up to word 1; holds the ExportMap
  Bytes export_data;  // from word 1 up to the package file tag

  // Parses a whole package chunk; every failure is an unsupported layout with its phrase.
  static RegistryResult<ZenPackage> parse(std::span<const std::uint8_t> bytes);

  // The index of the name that equals `text` with A-Z folded, appending `text` when there is none.
  std::uint32_t intern_name(std::string_view text);

  // The package bytes with a rebuilt NameMap, relocated header offsets and the export's size.
  // A name too long for the format fails as an invalid menu card.
  RegistryResult<Bytes> write() const;
};

// Why `name` cannot be written into a NameMap (too long for its entry header), or none when it can.
std::optional<std::string> fname_write_problem(std::string_view name);

}  // namespace kdx
