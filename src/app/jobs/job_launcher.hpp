#pragma once
// Starting the threads of background work: one per job and the catalog fetch. The program detaches
// them and never joins them; a launcher that keeps them can join them instead.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <tl/expected.hpp>

namespace kdx {

// Runs `work` on a thread of its own. On failure the error text says why the system would not
// start one, and `work` has been destroyed unrun (so a channel's sending end inside it closes).
using JobLauncher = std::function<tl::expected<void, std::string>(std::function<void()> work)>;

// A thread running `work` that catches everything `work` throws, so a failing worker ends its
// thread (dropping what it owns) instead of the process.
tl::expected<std::thread, std::string> start_thread(std::function<void()> work);

// The program's launcher: such a thread, detached.
tl::expected<void, std::string> start_detached_thread(std::function<void()> work);

// Wraps a callable that can only be moved (one that owns a channel's sending end) so that a
// launcher can take it.
template <typename Work>
std::function<void()> shareable_work(Work work) {
  return [owned = std::make_shared<Work>(std::move(work))] { (*owned)(); };
}

}  // namespace kdx
