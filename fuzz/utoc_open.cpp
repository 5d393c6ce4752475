// Decodes the input as a `.utoc` whose `.ucas` holds the same bytes, then reads every chunk.
// Compressed blocks meet an absent decompressor, as on a machine without the Oodle runtime.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "registry/iostore.hpp"
#include "scratch_folder.hpp"

namespace {

class AbsentCodec final : public kdx::BlockCodec {
 public:
  tl::expected<std::unique_ptr<kdx::BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("no decompressor"));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = kdx::fuzz::scratch_folder("kdx_fuzz_utoc_");
  {
    std::ofstream ucas(folder / "fuzz.ucas", std::ios::binary | std::ios::trunc);
    ucas.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto container = kdx::IoStoreContainer::decode({data, size}, folder / "fuzz.utoc");
  if (!container) return 0;
  AbsentCodec codec;
  for (const auto& [id, place] : container->chunks) (void)container->read_chunk(id, codec);
  (void)container->read_container_header(codec);
  return 0;
}
