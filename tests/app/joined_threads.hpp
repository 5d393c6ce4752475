#pragma once

#include <thread>
#include <vector>

#include "app/jobs/job_launcher.hpp"

namespace kdx::test {

// The threads an application object under test starts (the catalog fetch, every job), kept so that
// the test can wait for them: a thread still running when the test process ends races with the
// libraries' exit-time cleanup.
class JoinedThreads {
 public:
  JoinedThreads() = default;
  JoinedThreads(const JoinedThreads&) = delete;
  JoinedThreads& operator=(const JoinedThreads&) = delete;
  ~JoinedThreads() { join_all(); }

  // A launcher that starts threads as the program does and keeps them here; valid while this lives.
  // Used on the test's own thread, as the application object launches only from there.
  JobLauncher launcher();
  // Waits for every thread started so far.
  void join_all();

 private:
  std::vector<std::thread> threads_;
};

}  // namespace kdx::test
