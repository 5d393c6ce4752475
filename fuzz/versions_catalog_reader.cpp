// Reads fuzzed bytes as a versions catalog and matches a few installed builds against it: every
// input gives a catalog or a JSON error, and matching never fails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/settings/version_order.hpp"
#include "app/settings/versions_catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto catalog = kdx::parse_versions_catalog(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!catalog) return 0;
  if (catalog->stages.size() > size) __builtin_trap();
  for (const auto& [stage_id, entry] : catalog->stages) {
    (void)kdx::compare_versions(entry.latest_build, "b12-20260101-0000");
    (void)kdx::compare_versions(entry.latest_build, "1.0-rc1");
    (void)kdx::parse_dotted_version(entry.latest_build);
  }
  return 0;
}
