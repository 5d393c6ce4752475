// Verifies a stage pack whose .ucas holds 1 GiB (or the MiB given as the first argument) and
// compares the time with `openssl dgst -sha256` over the same bytes: verification must be one
// streamed pass over the payload. Prints both throughputs, their ratio and the peak memory.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/pack/verify_pack.hpp"
#include "platform/block_codec.hpp"
#include "support/big_pack.hpp"
#include "support/stopwatch.hpp"
#include "support/temp_dir.hpp"

namespace {

class NoOodle final : public kdx::BlockCodec {
 public:
  tl::expected<std::unique_ptr<kdx::BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("stored container"));
  }
};

}  // namespace

using kdx::test::BenchClock;
using kdx::test::peak_resident_mib;
using kdx::test::seconds_since;

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::uint64_t total = mib << 20;
  kdx::test::TempDir dir;
  const auto [pack_path, payload] = kdx::test::write_big_pack(dir.path(), total);

  std::string command = "openssl dgst -sha256 '" + payload.string() + "' > /dev/null";
  (void)std::system(command.c_str());  // warm the page cache for both runs
  auto start = BenchClock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "openssl dgst failed\n";
  const double openssl_s = seconds_since(start);

  start = BenchClock::now();
  auto verified = kdx::open_stage_pack(pack_path, {}, NoOodle());
  const double verify_s = seconds_since(start);
  if (!verified) {
    std::cerr << "verification failed: " << verified.error().message() << "\n";
    return 1;
  }

  const double mib_d = static_cast<double>(total) / (1 << 20);
  std::printf("payload            %.0f MiB\n", mib_d);
  std::printf("openssl dgst       %.3f s  %.0f MiB/s\n", openssl_s, mib_d / openssl_s);
  std::printf("open_stage_pack    %.3f s  %.0f MiB/s\n", verify_s, mib_d / verify_s);
  std::printf("throughput ratio   %.2f (verification / openssl)\n", openssl_s / verify_s);
  std::printf("peak memory        %.1f MiB (max resident set of the whole process)\n", peak_resident_mib());
  return 0;
}
