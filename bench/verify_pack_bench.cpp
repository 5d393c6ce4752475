// Verifies a stage pack whose .ucas holds 1 GiB (or the MiB given as the first argument) and
// compares the time with `openssl dgst -sha256` over the same bytes: verification must be one
// streamed pass over the payload. Prints both throughputs, their ratio and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/pack/verify_pack.hpp"
#include "platform/block_codec.hpp"
#include "support/big_pack.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class NoOodle final : public kdx::BlockCodec {
 public:
  tl::expected<std::unique_ptr<kdx::BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("stored container"));
  }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::uint64_t total = mib << 20;
  kdx::test::TempDir dir;
  const auto [pack_path, payload] = kdx::test::write_big_pack(dir.path(), total);

  std::string command = "openssl dgst -sha256 '" + payload.string() + "' > /dev/null";
  (void)std::system(command.c_str());  // warm the page cache for both runs
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "openssl dgst failed\n";
  const double openssl_s = seconds_since(start);

  start = Clock::now();
  auto verified = kdx::open_stage_pack(pack_path, {}, NoOodle());
  const double verify_s = seconds_since(start);
  if (!verified) {
    std::cerr << "verification failed: " << verified.error().message() << "\n";
    return 1;
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mib_d = static_cast<double>(total) / (1 << 20);
  std::printf("payload            %.0f MiB\n", mib_d);
  std::printf("openssl dgst       %.3f s  %.0f MiB/s\n", openssl_s, mib_d / openssl_s);
  std::printf("open_stage_pack    %.3f s  %.0f MiB/s\n", verify_s, mib_d / verify_s);
  std::printf("throughput ratio   %.2f (verification / openssl)\n", openssl_s / verify_s);
  std::printf("peak memory        %.1f MiB (max resident set of the whole process)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
