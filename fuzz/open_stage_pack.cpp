// Stage packs from fuzzed bytes: the whole verification must refuse or accept every archive
// without crashing, reading out of bounds or writing anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/pack/verify_pack.hpp"
#include "platform/block_codec.hpp"

namespace {

class NoOodle final : public kdx::BlockCodec {
 public:
  tl::expected<std::unique_ptr<kdx::BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("no Oodle runtime while fuzzing"));
  }
};

std::filesystem::path scratch_file() {
  return std::filesystem::temp_directory_path() / ("fuzz_pack_" + std::to_string(getpid()) + ".kdxstage");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = scratch_file();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  (void)kdx::open_stage_pack(path, {}, NoOodle());
  return 0;
}
