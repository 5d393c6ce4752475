// A whole registry rebuild on the synthetic stock container with 10, 50, 100 and 500 installed
// stages (four stages per location), and how the time grows: a linear rebuild keeps
// time(500) / time(50) at 10 or below.
// Run from an optimised build: build-release/bench/registry_rebuild_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "registry/registry_merge.hpp"
#include "support/merge_fixtures.hpp"
#include "support/stock_container.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<kdx::StageMergeInput> synthetic_stages(std::size_t count) {
  std::vector<kdx::StageMergeInput> stages;
  for (std::size_t i = 0; i < count; ++i)
    stages.push_back(kdx::test::merge_input("rally" + std::to_string(i / 4), "stage" + std::to_string(i)));
  return stages;
}

// The fastest of a few rebuilds, in milliseconds; a negative value when the rebuild fails.
double rebuild_milliseconds(const kdx::test::TempDir& dir, const std::vector<kdx::StageMergeInput>& stages) {
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    auto output = kdx::rebuild_registry(dir / "Paks", stages, {}, dir / "staging", "zz_kdx_registry_P");
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!output) {
      std::fprintf(stderr, "rebuild failed: %s\n", output.error().message().c_str());
      return -1;
    }
    best = std::min(best, elapsed);
  }
  return best;
}

}  // namespace

int main() {
  kdx::test::TempDir dir;
  kdx::test::write_stock_container(dir / "Paks", {.block_size = 0x10000});
  std::printf("%8s %12s\n", "stages", "time (ms)");
  double at_50 = 0, at_500 = 0;
  for (std::size_t count : {10, 50, 100, 500}) {
    const double ms = rebuild_milliseconds(dir, synthetic_stages(count));
    if (ms < 0) return 1;
    std::printf("%8zu %12.2f\n", count, ms);
    if (count == 50) at_50 = ms;
    if (count == 500) at_500 = ms;
  }
  std::printf("time(500) / time(50) = %.2f (linear: at most 10, aim at most 11)\n", at_500 / at_50);
  return 0;
}
