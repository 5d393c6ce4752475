// Writes a merged container of nine packages of a few hundred KiB and reads every chunk back,
// against copying the same bytes with cp; prints both times and their ratio.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "registry/container_writer.hpp"
#include "registry/iostore.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Nine packages of 200 KiB plus 37 KiB per index, from 204,800 bytes at i = 0 to 507,904 at i = 8,
// 3,207,168 bytes in all. The fixed seed makes every run write identical contents.
std::vector<kdx::MergedPackage> nine_packages() {
  std::vector<kdx::MergedPackage> packages;
  std::uint32_t state = 12345;
  for (int i = 0; i < 9; ++i) {
    kdx::MergedPackage p;
    p.package_path = "acr/Content/Data/Database/Main/Common/DT_Table" + std::to_string(i) + ".uasset";
    p.package_id = 0x1000 + static_cast<std::uint64_t>(i) * 0x9E3779B9ULL;
    p.imported_package_ids = {0x11, 0x22, 0x33};
    p.package_bytes.resize(200 * 1024 + static_cast<std::size_t>(i) * 37 * 1024);
    // Each byte keeps bits 24 to 31 of the advanced state. The state carries over between
    // packages, so each package continues the sequence where the previous one stopped.
    for (auto& b : p.package_bytes) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 24);
    packages.push_back(std::move(p));
  }
  return packages;
}

// Writes into folder/out on every round, and the write and read-back together are one timed step.
// Every chunk the opened table of contents lists is read back. Any failure returns false, which
// makes best_ms end the process.
bool write_and_read_back(const std::filesystem::path& folder, const std::vector<kdx::MergedPackage>& packages) {
  auto paths = kdx::write_merged_container(folder, "zz_kdx_registry_3_P", packages);
  if (!paths) return false;
  auto container = kdx::IoStoreContainer::open(paths->utoc_path);
  if (!container) return false;
  for (const auto& [id, place] : container->chunks)
    if (!container->read_chunk(id)) return false;
  return true;
}

bool run_cp(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::string a = from.string(), b = to.string();
  // argv must hold mutable char pointers, hence the cast on the literal. The array ends with
  // nullptr as posix_spawnp requires.
  char* argv[] = {const_cast<char*>("cp"), a.data(), b.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp looks cp up on PATH and hands it this process's environment.
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // Succeeds only when the reaped child is cp itself and it exited normally with status 0. A
  // signal or a nonzero exit counts as failure.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename F>
double best_ms(int rounds, F&& step) {
  // Keeps the fastest round rather than the mean, so one slow round does not move the result.
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    if (!step()) {
      std::fprintf(stderr, "step failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 20 rounds. atoi turns a non-numeric one into 0, in which case best_ms
  // runs no step and returns its 1e300 start value.
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  char pattern[] = "/tmp/kdx_bench_XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  std::filesystem::path folder = pattern;
  auto packages = nine_packages();

  std::size_t total = 0;
  {
    std::ofstream source(folder / "source.bin", std::ios::binary);
    for (const auto& p : packages) {
      source.write(reinterpret_cast<const char*>(p.package_bytes.data()), static_cast<std::streamsize>(p.package_bytes.size()));
      // total counts only the package payloads, the same bytes cp copies, not the size of the
      // written container.
      total += p.package_bytes.size();
    }
  }

  double container_ms = best_ms(rounds, [&] { return write_and_read_back(folder / "out", packages); });
  double cp_ms = best_ms(rounds, [&] { return run_cp(folder / "source.bin", folder / "copy.bin"); });
  std::printf("nine packages, %zu bytes in all (best of %d)\n", total, rounds);
  std::printf("write merged container and read it back: %.3f ms\n", container_ms);
  std::printf("cp of the same bytes:                    %.3f ms\n", cp_ms);
  // Above 1 the container path is slower; e.g. 6.0 ms against 2.0 ms prints 3.00.
  std::printf("ratio (container / cp):                  %.2f\n", container_ms / cp_ms);

  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing, and main returns 0 either way.
  std::filesystem::remove_all(folder, ec);
  return 0;
}
