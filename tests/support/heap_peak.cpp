/*
 * Counts heap bytes in use through the address sanitizer's malloc and free hooks, installed at
 * most once per process on first use. A process-wide running peak is kept; each HeapPeak resets it
 * to the current usage when made, and bytes() reports how far it rose since.
 */
#include "support/heap_peak.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KDX_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KDX_HEAP_HOOKS 1
#endif
#endif

#ifdef KDX_HEAP_HOOKS
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace kdx::test {

namespace {

std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};

#ifdef KDX_HEAP_HOOKS
void on_malloc(const volatile void*, std::size_t size) {
  // now is the usage after this allocation; the loop raises peak only while now exceeds it,
  // retrying when another thread changed peak between the load and the exchange.
  const std::int64_t now = in_use.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void on_free(const volatile void* p) {
  // Called before the block is released, so its size is still known.
  in_use.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

bool install_hooks() { return __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0; }
#else
bool install_hooks() { return false; }
#endif

bool hooks_installed() {
  // A function-local static makes the installation happen at most once, even when several threads
  // arrive together.
  static const bool installed = install_hooks();
  return installed;
}

}  // namespace

HeapPeak::HeapPeak() {
  hooks_installed();
  start_ = in_use.load();
  // Resetting the shared peak here is why only one HeapPeak may live at a time: a second one would
  // reset the first one's peak.
  peak.store(start_);
}

bool HeapPeak::measures() { return hooks_installed(); }

// Clamped at zero so the unsigned result cannot wrap when peak is below start_.
std::uint64_t HeapPeak::bytes() const { return static_cast<std::uint64_t>(std::max<std::int64_t>(peak.load() - start_, 0)); }

}  // namespace kdx::test
