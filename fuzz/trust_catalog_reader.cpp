// Trust catalog text from fuzzed bytes: the reader must accept or refuse every input without
// failing, and a catalog it accepts must have come from at most the bytes given.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/trust/catalog_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto catalog = kdx::parse_trust_catalog(std::span<const std::uint8_t>(data, size));
  if (catalog && catalog->approved.size() + catalog->revoked_sha256.size() > size) __builtin_trap();
  if (catalog) (void)catalog->is_revoked(std::string(64, 'a'));
  return 0;
}
