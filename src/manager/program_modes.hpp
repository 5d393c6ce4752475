#pragma once

// The two modes of the program that print their outcome and end: the integrity self-check and the
// render-states run. Each returns the process's exit code, 0 for success and 1 for a failure.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kdx {

using IntegrityCheck = std::function<tl::expected<void, std::string>()>;
using RenderRun = std::function<tl::expected<std::vector<std::filesystem::path>, std::string>(
    const std::filesystem::path& folder)>;

// "SELF-CHECK OK" on `out`, or "SELF-CHECK FAILED: {}" on `err`.
int run_self_check_mode(const IntegrityCheck& check, std::FILE* out, std::FILE* err);

// The self-check first: its failure is printed as above and nothing is created. Then the run into
// `folder`: every written path on a line of `out` once the last file is written, or
// "RENDER ERROR: {}" on `err` and no path at all.
int run_render_states_mode(const IntegrityCheck& check, const RenderRun& run, const std::filesystem::path& folder,
                           std::FILE* out, std::FILE* err);

}  // namespace kdx
