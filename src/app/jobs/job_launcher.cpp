#include "app/jobs/job_launcher.hpp"

#include <exception>
#include <thread>

namespace kdx {

tl::expected<void, std::string> start_detached_thread(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)]() mutable noexcept {
      try {
        work();
      } catch (...) {
        // Nothing to report to: the closed channel tells the main thread the work has ended.
      }
    }).detach();
  } catch (const std::exception& error) {
    return tl::unexpected(std::string(error.what()));
  }
  return {};
}

}  // namespace kdx
