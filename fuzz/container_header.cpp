// Parses the input as a container header chunk.
#include <cstdint>

#include "registry/iostore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kdx::parse_container_header({data, size});
  return 0;
}
