// Streams a 1 GiB temporary file through the project's SHA-256 and through `openssl dgst -sha256`
// and prints both throughputs and their ratio. Run from a Release build.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/file.hpp"

extern char** environ;

namespace {

// 1 << 30 bytes, or 1 GiB, written in 1 MiB blocks: 1024 writes.
constexpr std::uint64_t kFileBytes = std::uint64_t{1} << 30;
constexpr int kRounds = 3;

bool write_test_file(const std::filesystem::path& path) {
  auto file = kdx::OutputFile::create(path);
  if (!file) return false;
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  for (std::uint64_t written = 0; written < kFileBytes; written += block.size()) {
    // Stamps each block with the low byte of its MiB index so consecutive blocks differ. The stamp
    // repeats every 256 MiB.
    block[0] = static_cast<std::uint8_t>(written >> 20);
    if (!file->write(block)) return false;
  }
  // The close result is checked too, so a failed final flush fails the whole write.
  return static_cast<bool>(file->close());
}

// Runs openssl with an argument vector (no shell) and gives the hex digest it printed.
std::string openssl_digest(const std::filesystem::path& path) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string file = path.string();
  char arg0[] = "openssl", arg1[] = "dgst", arg2[] = "-sha256";
  char* argv[] = {arg0, arg1, arg2, file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end, or read would never see end of file and the loop would
  // block after openssl exits.
  close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  // Checked only after both pipe ends are closed, so a failed spawn leaves no descriptor open. The
  // read loop has already seen end of file at once.
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  // openssl prints the path before "= ", so the last occurrence is taken. The 64 characters after
  // it are the hex SHA-256 digest.
  const auto eq = out.rfind("= ");
  if (eq == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out.substr(eq + 2, 64);
}

// Returns the fastest of kRounds runs in seconds. run returns nothing, so callers keep their
// result through a capture.
template <typename F>
double best_seconds(F&& run) {
  double best = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  // The process id in the name keeps concurrent runs from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("kdx_sha256_bench_" + std::to_string(getpid()));
  if (!write_test_file(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::string ours, theirs;
  (void)kdx::sha256_of_file(path);  // warm the page cache
  const double ours_s = best_seconds([&] { ours = kdx::sha256_of_file(path).value_or(kdx::FileDigest{}).sha256; });
  const double theirs_s = best_seconds([&] { theirs = openssl_digest(path); });
  std::error_code ec;
  // Removed before the comparison, so the 1 GiB file goes even when the digests differ.
  std::filesystem::remove(path, ec);
  // An empty digest fails even if openssl's is empty too, so two failures never pass as a match.
  if (ours.empty() || ours != theirs) {
    std::fprintf(stderr, "digests differ: kdx %s, openssl %s\n", ours.c_str(), theirs.c_str());
    return 1;
  }
  const double mib = static_cast<double>(kFileBytes) / (1024.0 * 1024.0);
  std::printf("kdx::sha256_of_file   %8.1f MiB/s\n", mib / ours_s);
  std::printf("openssl dgst -sha256  %8.1f MiB/s\n", mib / theirs_s);
  // theirs_s / ours_s equals the throughput ratio. For example, 0.5 s for kdx and 1.0 s for
  // openssl prints 2.000, meaning kdx is twice as fast.
  std::printf("ratio (kdx / openssl) %8.3f\n", theirs_s / ours_s);
  return 0;
}
