/*
 * Runs the two printing modes with an injected self-check and render run, so the caller supplies
 * both the work and the streams. Each stops at its first failure and returns 1.
 */
#include "manager/program_modes.hpp"
#include "base/path_text.hpp"

#include <fmt/format.h>

namespace kdx {

namespace {

// Prints the failure of a self-check that did not pass; true when it passed.
bool self_check_passes(const IntegrityCheck& check, std::FILE* err) {
  auto outcome = check();
  if (outcome) return true;
  fmt::print(err, "SELF-CHECK FAILED: {}\n", outcome.error());
  return false;
}

}  // namespace

int run_self_check_mode(const IntegrityCheck& check, std::FILE* out, std::FILE* err) {
  if (!self_check_passes(check, err)) return 1;
  fmt::print(out, "SELF-CHECK OK\n");
  return 0;
}

int run_render_states_mode(const IntegrityCheck& check, const RenderRun& run, const std::filesystem::path& folder,
                           std::FILE* out, std::FILE* err) {
  if (!self_check_passes(check, err)) return 1;
  auto written = run(folder);
  if (!written) {
    fmt::print(err, "RENDER ERROR: {}\n", written.error());
    return 1;
  }
  // Paths are printed only after the run has returned all of them, each converted to UTF-8 text.
  for (const auto& path : *written) fmt::print(out, "{}\n", path_to_utf8(path));
  return 0;
}

}  // namespace kdx
