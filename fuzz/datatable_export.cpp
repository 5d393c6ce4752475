// DataTable exports from fuzzed bytes, decoded with the row schema of each of the nine menu tables:
// a failure is a value, and whatever decodes re-encodes to bytes that decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "registry/menu_tables.hpp"
#include "registry/unversioned.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const kdx::MenuTableSpec& spec : kdx::MENU_TABLES) {
    auto datatable = kdx::read_datatable_export(std::span(data, size), spec.schema);
    if (!datatable) continue;
    const kdx::Bytes encoded = kdx::write_datatable_export(*datatable);
    auto again = kdx::read_datatable_export(encoded, spec.schema);
    if (!again || *again != *datatable) __builtin_trap();
    if (kdx::write_datatable_export(*again) != encoded) __builtin_trap();
  }
  return 0;
}
