// Installs a stage whose .ucas holds 1 GiB (or the MiB given as the first argument) into a
// temporary game folder and compares the time with `cp` of the payload plus `openssl dgst -sha256`
// of the copy, and with the same baseline made durable (`sync` of the copy before the digest), as
// an install must be. The merged container is written by a stand-in (the registry engine's own cost
// is measured by its benchmarks). Every measurement starts with nothing waiting to be written, so
// none pays for the writes of another, and the three run side by side in rounds (three, or the
// second argument) whose medians are compared: a shared disk is noisy. Prints the medians, the
// ratios and the peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/manager/stage_operations.hpp"
#include "support/big_pack.hpp"
#include "support/stand_in_registry.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs the shell baseline after the disk has taken every earlier write; the time of the command.
double timed_baseline(const std::string& command) {
  ::sync();
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "baseline failed: " << command << "\n";
  return seconds_since(start);
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::uint64_t total = mib << 20;
  kdx::test::TempDir dir(std::filesystem::temp_directory_path());
  const auto big = kdx::test::write_big_pack(dir.path(), total);
  const std::string payload = "'" + big.payload.string() + "'";
  const std::string copy = "'" + (dir / "copy.ucas").string() + "'";
  const std::string plain = "cp " + payload + " " + copy + " && openssl dgst -sha256 " + copy + " > /dev/null";
  const std::string durable =
      "cp " + payload + " " + copy + " && sync " + copy + " && openssl dgst -sha256 " + copy + " > /dev/null";

  // On the same volume as the baselines' copies.
  auto services = kdx::default_install_services();
  services.build_container = kdx::test::stand_in_container_builder();
  services.free_space = [](const std::filesystem::path&) -> kdx::CoreResult<std::uint64_t> { return ~0ull; };
  std::vector<double> plain_s, durable_s, install_s;
  for (int round = 0; round < rounds; ++round) {
    plain_s.push_back(timed_baseline(plain));
    std::filesystem::remove(dir / "copy.ucas");
    durable_s.push_back(timed_baseline(durable));
    std::filesystem::remove(dir / "copy.ucas");

    std::filesystem::remove_all(dir / "game");
    std::filesystem::remove_all(dir / "data");
    auto manager = kdx::InstallManager::for_game_root(dir / "game", dir / "data", false);
    ::sync();
    auto start = Clock::now();
    auto installed = kdx::install_or_update_stage(manager, big.pack, {}, services);
    install_s.push_back(seconds_since(start));
    if (!installed) {
      std::cerr << "install failed: " << installed.error().message() << "\n";
      return 1;
    }
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mib_d = static_cast<double>(total) / (1 << 20);
  const double install = median(install_s);
  std::printf("payload                         %.0f MiB, %d rounds, medians:\n", mib_d, rounds);
  std::printf("cp + openssl dgst               %.3f s\n", median(plain_s));
  std::printf("cp + sync + openssl dgst        %.3f s\n", median(durable_s));
  std::printf("install_or_update_stage         %.3f s\n", install);
  std::printf("time ratio                      %.2f (install / cp + openssl dgst)\n", install / median(plain_s));
  std::printf("time ratio, durable baseline    %.2f (install / cp + sync + openssl dgst)\n", install / median(durable_s));
  std::printf("peak memory                     %.1f MiB (max resident set of the whole process)\n",
              usage.ru_maxrss / 1024.0);
  return 0;
}
