/*
 * Polls `ask` every 5 ms until it gives an answer or the limit has passed.
 */
#include "support/child_process.hpp"

#include <thread>

namespace kdx::test {

std::optional<std::string> ask_until_present(const std::function<std::optional<std::string>()>& ask,
                                             std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto answer = ask();
    // The deadline is checked after asking, so `ask` runs at least once even with a zero limit.
    if (answer || std::chrono::steady_clock::now() > deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kdx::test
