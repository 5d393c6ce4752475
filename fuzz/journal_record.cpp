// Reads fuzzed bytes as a journal: every input gives a record or a JSON error, and a record that
// reads writes back to text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/manager/journal_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = kdx::parse_journal_record(std::span(data, size));
  if (!record) {
    if (record.error().kind != kdx::CoreError::Kind::Json) __builtin_trap();
    return 0;
  }
  auto text = kdx::serialize_journal_record(*record);
  if (!text) __builtin_trap();
  auto again = kdx::parse_journal_record(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!again || !(*again == *record)) __builtin_trap();
  return 0;
}
