// Zen packages from fuzzed bytes: parsing must refuse bad input as a value, and a package that
// parses must write back into bytes that parse to the same names, header tail and export data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "registry/zen_package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto package = kdx::ZenPackage::parse(std::span(data, size));
  if (!package) return 0;
  package->intern_name("KdxFuzzAddedName");
  auto written = package->write();
  if (!written) return 0;  // a parsed name too long for the writer
  auto again = kdx::ZenPackage::parse(*written);
  if (!again || again->names != package->names || again->export_data != package->export_data ||
      again->header_tail.size() != package->header_tail.size())
    __builtin_trap();
  auto rewritten = again->write();
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
