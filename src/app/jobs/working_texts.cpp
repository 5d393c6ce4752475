/*
 * Builds what the Working screen shows for each kind of job: a title, three numbered steps, a
 * status line, the current step and a bar fraction. Every builder goes through one helper, so each
 * progress it returns has its last flag set to false. The install's starter and its worker share
 * one title and one set of steps, so the screen keeps them while the step moves from 0 at 0.15 to
 * 1 at 0.55.
 */
#include "app/jobs/working_texts.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace kdx {

namespace {

WorkingProgress progress(std::string title, std::array<std::string, 3> steps, std::string status, std::uint64_t step,
                         float fraction) {
  return WorkingProgress{std::move(title), std::move(steps), std::move(status), step, fraction, false};
}

}  // namespace

WorkingProgress install_start_progress(std::string_view stage_name) {
  return progress(fmt::format("INSTALLING {}", ascii_uppercase(stage_name)),
                  {"1. Validating & sandboxing .utoc\u2026", "2. Copying verified stage pack to ~mods\u2026",
                   "3. Rebuilding 9-table registry\u2026"},
                  "Checking SHA-256, Layer 1 .utoc sandbox & Ed25519 signature\u2026", 0, 0.15f);
}

// Takes back the starter's title and steps instead of a stage name, so that only the step, status
// and fraction change on screen.
WorkingProgress install_worker_progress(std::string title, std::array<std::string, 3> steps) {
  return progress(std::move(title), std::move(steps), "Extracting verified stage pack & rebuilding 9 DataTables\u2026", 1,
                  0.55f);
}

WorkingProgress removal_progress(std::string_view stage_name) {
  return progress(fmt::format("REMOVING {}", ascii_uppercase(stage_name)),
                  {"1. Checking installed stage records\u2026", "2. Rebuilding 9-table registry for remaining stages\u2026",
                   "3. Removing stage pack files from ~mods\u2026"},
                  "Updating ~mods atomically\u2026", 1, 0.45f);
}

WorkingProgress registry_rebuild_progress() {
  return progress("REBUILDING 9-TABLE REGISTRY",
                  {"1. Reading installed KDX stage cards\u2026", "2. Merging selected foreign stage DataTables\u2026",
                   "3. Writing & verifying 9-table Zen registry\u2026"},
                  "Rebuilding Zen IoStore container atomically\u2026", 1, 0.45f);
}

}  // namespace kdx
