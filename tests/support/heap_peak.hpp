#pragma once

#include <cstdint>

namespace kdx::test {

// The most heap memory in use at once while it lives, beyond what was in use when it began, all
// threads counted. It counts through the address sanitizer's allocation hooks, so it measures
// only in sanitized builds (the tests' own); elsewhere `measures()` is false and callers skip
// their memory checks. One at a time.
class HeapPeak {
 public:
  HeapPeak();
  static bool measures();
  std::uint64_t bytes() const;

 private:
  std::int64_t start_ = 0;
};

}  // namespace kdx::test
