// Installs a stage whose .ucas holds 1 GiB (or the MiB given as the first argument) into a
// temporary game folder and compares the time with `cp` of the payload plus `openssl dgst -sha256`
// of the copy. The merged container is written by a stand-in (the registry engine's own cost is
// measured by its benchmarks). Prints both times, their ratio and the peak memory.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/manager/stage_operations.hpp"
#include "support/big_pack.hpp"
#include "support/stopwatch.hpp"
#include "support/temp_dir.hpp"
#include "support/stand_in_registry.hpp"

using kdx::test::BenchClock;
using kdx::test::peak_resident_mib;
using kdx::test::seconds_since;

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::uint64_t total = mib << 20;
  kdx::test::TempDir dir(std::filesystem::temp_directory_path());
  const auto big = kdx::test::write_big_pack(dir.path(), total);
  const auto copy = dir / "copy.ucas";

  std::string command = "cp '" + big.payload.string() + "' '" + copy.string() + "' && openssl dgst -sha256 '" +
                        copy.string() + "' > /dev/null";
  auto start = BenchClock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "cp or openssl dgst failed\n";
  const double baseline_s = seconds_since(start);
  std::filesystem::remove(copy);

  // On the same volume as the baseline's copy.
  auto manager = kdx::InstallManager::for_game_root(dir / "game", dir / "data", false);
  auto services = kdx::default_install_services();
  services.build_container = kdx::test::stand_in_container_builder();
  services.free_space = [](const std::filesystem::path&) -> kdx::CoreResult<std::uint64_t> { return ~0ull; };
  start = BenchClock::now();
  auto installed = kdx::install_or_update_stage(manager, big.pack, {}, services);
  const double install_s = seconds_since(start);
  if (!installed) {
    std::cerr << "install failed: " << installed.error().message() << "\n";
    return 1;
  }

  const double mib_d = static_cast<double>(total) / (1 << 20);
  std::printf("payload                  %.0f MiB\n", mib_d);
  std::printf("cp + openssl dgst        %.3f s\n", baseline_s);
  std::printf("install_or_update_stage  %.3f s\n", install_s);
  std::printf("time ratio               %.2f (install / baseline)\n", install_s / baseline_s);
  std::printf("peak memory              %.1f MiB (max resident set of the whole process)\n", peak_resident_mib());
  return 0;
}
