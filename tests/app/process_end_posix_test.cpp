#include "app/process_end.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kdx {
namespace {

TEST(EndProcess, FlushesWhatWasWrittenAndEndsWithTheCode) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::fflush(nullptr);  // the child starts with nothing of the test's own output
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    std::fputs("written, not yet flushed", stdout);  // a pipe is fully buffered
    end_process(3);
  }
  ::close(pipe_ends[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(out, "written, not yet flushed");
}

}  // namespace
}  // namespace kdx
