// Verifies arbitrary bytes as a signature record over a fixed manifest, and reads them as a
// stored signature verdict.
#include <string_view>

#include "core/json/reader.hpp"
#include "core/trust/signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view manifest = "{\"stage_id\":\"col_de_turini\"}";
  static const std::string official[] = {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"};
  (void)kdx::verify_signature_file({reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()},
                                   {data, size}, official);
  kdx::JsonReader reader(std::span<const std::uint8_t>(data, size));
  (void)kdx::deserialize_signature_status(reader);
  return 0;
}
