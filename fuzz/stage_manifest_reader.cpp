// Reads arbitrary bytes as "manifest.json"; a manifest that reads must write and read back equal.
#include <cstdlib>

#include "core/json/writer.hpp"
#include "core/records/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto manifest = kdx::parse_stage_manifest({data, size});
  if (!manifest) return 0;
  kdx::JsonWriter w;
  kdx::serialize_stage_manifest(w, *manifest);
  const std::string text = std::move(w).take();
  const auto back = kdx::parse_stage_manifest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!back || *back != *manifest) std::abort();
  return 0;
}
