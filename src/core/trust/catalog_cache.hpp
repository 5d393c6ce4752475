#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/endian.hpp"

namespace kdx {

// The cached "catalog.json" and "catalog.json.sig" of a trust folder, exactly as downloaded.
struct CatalogPair {
  Bytes catalog;
  Bytes signature;
};

// Reads both cached files, each within its download limit; none when either is missing,
// unreadable or too large. Never overlaps a replacement in this process, so the two files
// always belong together.
std::optional<CatalogPair> read_catalog_pair(const std::filesystem::path& trust_folder);

// Replaces the cached pair with a new one: both files are first written and read back as
// temporary siblings, then renamed into place together. False when the pair was not replaced.
bool replace_catalog_pair(const std::filesystem::path& trust_folder, std::span<const std::uint8_t> catalog,
                          std::span<const std::uint8_t> signature);

}  // namespace kdx
