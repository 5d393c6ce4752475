/*
 * Starts each launched job on its own thread through start_thread and keeps that thread, so
 * join_all can join every one and then empty the list.
 */
#include "joined_threads.hpp"

namespace kdx::test {

JobLauncher JoinedThreads::launcher() {
  return [this](std::function<void()> work) -> tl::expected<void, std::string> {
    auto thread = start_thread(std::move(work));
    if (!thread) return tl::unexpected(std::move(thread.error()));
    threads_.push_back(std::move(*thread));
    return {};
  };
}

void JoinedThreads::join_all() {
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace kdx::test
