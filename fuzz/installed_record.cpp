// Reads fuzzed bytes as an installed-stage record: every input gives a record or a JSON error,
// and a record that reads writes back to text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/manager/installed_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = kdx::parse_installed_stage_record(std::span(data, size));
  if (!record) {
    if (record.error().kind != kdx::CoreError::Kind::Json) __builtin_trap();
    return 0;
  }
  auto text = record->to_pretty_json();
  if (!text) __builtin_trap();
  auto again =
      kdx::parse_installed_stage_record(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!again || !(*again == *record)) __builtin_trap();
  return 0;
}
