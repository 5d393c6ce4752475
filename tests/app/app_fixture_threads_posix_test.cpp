// The application objects of the tests start real threads (the catalog fetch, the jobs). One still
// running when its test's process ends races with the libraries' exit-time cleanup, so the fixture
// waits for every one of them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app_fixture.hpp"
#include "support/silent_server.hpp"

namespace kdx {
namespace {

// The threads of this process, as the system lists them.
std::size_t thread_count() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(AppFixtureThreads, NoThreadOfTheApplicationOutlivesTheFixture) {
  test::SilentServer server;  // outlives the fixture: the catalog download waits for its time-out
  const std::size_t before = thread_count();
  {
    test::AppFixture fixture;
    fixture.app.services.trust_source.https.port = server.port();
    fixture.app.services.trust_source.https.connect_timeout = std::chrono::milliseconds(200);
    fixture.app = fixture.create();
    ASSERT_TRUE(fixture.app.versions_rx);
    fixture.app.start_registry_rebuild();
    ASSERT_TRUE(fixture.app.job_running());
  }
  EXPECT_EQ(thread_count(), before) << "a thread of the application is still running";
}

}  // namespace
}  // namespace kdx
