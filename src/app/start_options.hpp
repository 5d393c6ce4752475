#pragma once
// What the start of the application object takes besides the command line and the services.

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "app/jobs/channel.hpp"
#include "app/jobs/job_launcher.hpp"
#include "platform/oodle.hpp"

namespace kdx {

struct StartOptions {
  // The outcome of the integrity self-check of the program's own embedded data. A failure is the
  // only thing the window then shows: no download, no refresh, no queued pack.
  tl::expected<void, std::string> self_check;
  // Wakes the window; called by the catalog-fetch thread and every job's sending end.
  RepaintWaker repaint_waker;
  // Where the packs lying next to the program are looked for; empty for none.
  std::filesystem::path program_folder = kdx::program_folder();
  JobLauncher launch_job = start_detached_thread;
};

// The one text a start fails with: a thread the system would not start.
inline constexpr std::string_view kThreadStartFailed = "failed to spawn thread";

}  // namespace kdx
