// Stage containers from fuzzed bytes: the strict .utoc validation and the .pak stub check must
// decide every input without reading outside it, looping or allocating without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "registry/stage_validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto info = kdx::validate_stage_utoc(bytes);
  if (info && info->files.empty()) __builtin_trap();
  (void)kdx::check_empty_pak_stub(bytes);
  return 0;
}
