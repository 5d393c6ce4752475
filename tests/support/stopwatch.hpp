#pragma once
// What the timing benchmarks measure with.

#include <sys/resource.h>

#include <chrono>

namespace kdx::test {

using BenchClock = std::chrono::steady_clock;

// Seconds since `start` on the steady clock.
inline double seconds_since(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// The largest resident set of this process so far, in MiB.
inline double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace kdx::test
