// Decodes the input as a `.utoc` whose `.ucas` holds the same bytes, then reads every chunk.
// Compressed blocks meet an absent decompressor, as on a machine without the Oodle runtime.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "registry/iostore.hpp"

namespace {

class AbsentCodec final : public kdx::BlockCodec {
 public:
  tl::expected<std::unique_ptr<kdx::BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("no decompressor"));
  }
};

// A folder of this process for the `.ucas`, removed at exit.
struct ScratchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("kdx_fuzz_utoc_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = scratch_folder();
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
