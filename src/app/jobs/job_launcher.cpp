#include "app/jobs/job_launcher.hpp"

#include <exception>

namespace kdx {

tl::expected<std::thread, std::string> start_thread(std::function<void()> work) {
  try {
    return std::thread([work = std::move(work)]() mutable noexcept {
      try {
        work();
      } catch (...) {
        // Nothing to report to: the closed channel tells the main thread the work has ended.
      }
    });
  } catch (const std::exception& error) {
    return tl::unexpected(std::string(error.what()));
  }
}

tl::expected<void, std::string> start_detached_thread(std::function<void()> work) {
  return start_thread(std::move(work)).map([](std::thread thread) { thread.detach(); });
}

}  // namespace kdx
