// Reads fuzzed bytes as settings.json: every input gives settings or a JSON error, and settings
// that read write back to text that reads to the same settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = kdx::parse_settings(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!settings) return 0;
  if (settings->included_foreign_stems.size() > size) __builtin_trap();
  auto text = kdx::settings_to_json(*settings);
  if (!text) return 0;  // a game folder whose text is not UTF-8 is refused, not written
  auto again = kdx::parse_settings(*text);
  if (!again || !(*again == *settings)) __builtin_trap();
  return 0;
}
