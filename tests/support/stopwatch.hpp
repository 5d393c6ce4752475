#pragma once
// What the timing benchmarks measure with.

#include <sys/resource.h>

#include <chrono>
#include <cstddef>

namespace kdx::test {

using BenchClock = std::chrono::steady_clock;

// Seconds since `start` on the steady clock.
inline double seconds_since(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Mean seconds of one call of `step`, over enough calls to fill about 200 ms. The clock is read
// once per `batch` calls, so that steps far shorter than a clock read can be timed.
template <typename Step>
double mean_seconds_per_call(Step&& step, std::size_t batch = 1) {
  std::size_t calls = 0;
  const auto start = BenchClock::now();
  auto elapsed = BenchClock::duration{};
  while (elapsed < std::chrono::milliseconds(200)) {
    for (std::size_t i = 0; i < batch; ++i) step();
    calls += batch;
    elapsed = BenchClock::now() - start;
  }
  return std::chrono::duration<double>(elapsed).count() / static_cast<double>(calls);
}

// The largest resident set of this process so far, in MiB.
inline double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace kdx::test
