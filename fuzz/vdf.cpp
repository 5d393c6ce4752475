// Valve KeyValues reading of Steam's library list and app manifests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/manager/game_discovery.hpp"
#include "core/manager/vdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto pairs = kdx::read_vdf_pairs(text);
  std::size_t bytes = 0;
  for (const auto& [key, value] : pairs) bytes += key.size() + value.size();
  if (bytes > size) __builtin_trap();  // a pair never holds more than the text it came from
  kdx::library_paths_from_vdf(text);
  kdx::parse_app_manifest(text);
  return 0;
}
