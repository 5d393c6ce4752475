// Verifies a stage pack whose .ucas holds 1 GiB (or the MiB given as the first argument) and
// compares the time with two references over the same bytes: `openssl dgst -sha256` of the payload
// file, and the SHA-256 speed of this machine's processor (`openssl speed -evp sha256` at 1 MiB
// blocks), the limit one streamed pass can reach. Each timing is the best of three runs, since the
// machine may be shared; the processor time of the verification shows whether its reading thread
// found a core of its own. Prints the throughputs, both ratios and the peak memory.
#include <sys/resource.h>

#include <algorithm>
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

// User and system time of the whole process, all threads.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Run>
double best_of_three(Run run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (!run()) return -1;
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Bytes per second of `openssl speed -evp sha256` at 1 MiB blocks (its figures are in 1000s of
// bytes per second), 0 when it cannot be run.
double openssl_sha256_speed() {
  std::FILE* out = popen("openssl speed -evp sha256 -bytes 1048576 -seconds 3 2>/dev/null", "r");
  if (out == nullptr) return 0;
  char line[512];
  double thousands = 0;
  while (std::fgets(line, sizeof line, out) != nullptr) std::sscanf(line, "sha256 %lfk", &thousands);
  pclose(out);
  return thousands * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::uint64_t total = mib << 20;
  kdx::test::TempDir dir;
  const auto [pack_path, payload] = kdx::test::write_big_pack(dir.path(), total);

  const std::string command = "openssl dgst -sha256 '" + payload.string() + "' > /dev/null";
  (void)std::system(command.c_str());  // warm the page cache for every run
  const double openssl_s = best_of_three([&] { return std::system(command.c_str()) == 0; });
  if (openssl_s < 0) std::cerr << "openssl dgst failed\n";

  std::string failure;
  const double cpu_before = cpu_seconds();
  const double verify_s = best_of_three([&] {
    auto verified = kdx::open_stage_pack(pack_path, {}, NoOodle());
    if (!verified) failure = verified.error().message();
    return verified.has_value();
  });
  if (verify_s < 0) {
    std::cerr << "verification failed: " << failure << "\n";
    return 1;
  }
  const double verify_cpu_s = (cpu_seconds() - cpu_before) / 3;
  const double cpu_limit = openssl_sha256_speed();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mib_d = static_cast<double>(total) / (1 << 20);
  std::printf("payload            %.0f MiB\n", mib_d);
  std::printf("openssl dgst       %.3f s  %.0f MiB/s\n", openssl_s, mib_d / openssl_s);
  std::printf("open_stage_pack    %.3f s  %.0f MiB/s\n", verify_s, mib_d / verify_s);
  std::printf("verification cpu   %.3f s  per run, both threads (wall time below it means they overlapped)\n",
              verify_cpu_s);
  std::printf("throughput ratio   %.2f (verification / openssl dgst)\n", openssl_s / verify_s);
  if (cpu_limit > 0) {
    const double verify_rate = static_cast<double>(total) / verify_s;
    std::printf("openssl speed      %.0f MiB/s  (SHA-256 at 1 MiB blocks)\n", cpu_limit / (1 << 20));
    std::printf("limit ratio        %.2f (verification / openssl speed)\n", verify_rate / cpu_limit);
  }
  std::printf("peak memory        %.1f MiB (max resident set of the whole process)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
