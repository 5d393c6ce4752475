#pragma once
// The final message of each job, made from what its installation-manager operation returned.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/state/records.hpp"
#include "core/error.hpp"
#include "core/manager/stage_operations.hpp"

namespace kdx {

// The version an install banner names: the manifest's label as stored, with "v" put in front unless
// it begins with v or V, then " · " and the build number; the build number alone when the label is
// absent or only white space.
std::string banner_version_text(const StageManifest& manifest);

JobOutcome installed_outcome(const InstallOutcome& outcome, bool acr_daily_present);
// An unsupported game layout asks for a manager update, legacy files ask for their backup, a
// failure that is not the pack's (is_pack_fault: the game running, another instance at work, no
// room, the player's folders and disks, a row an installed stage has) fails the install with
// "Install failed: {}", and an error of the pack itself rejects the pack (`stage_name` and
// `rally_name` label it for the legacy screen).
JobOutcome install_failed_outcome(const CoreError& error, const std::filesystem::path& pack_path,
                                  std::string_view stage_name, std::string_view rally_name);
JobOutcome removal_outcome(const CoreResult<RemovalOutcome>& removed, std::string stage_name);
JobOutcome rebuild_outcome(const CoreResult<RegistryRebuildOutcome>& rebuilt);

// The banner text of a removal: "cleanly" only when it left no backup behind; otherwise it names
// each one that could not be deleted.
std::string removed_banner_text(const JobOutcome::Removed& removed);

}  // namespace kdx
