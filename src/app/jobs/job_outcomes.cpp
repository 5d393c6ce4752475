/*
 * Turns what install, removal and registry rebuild returned into the outcomes and banner texts the
 * main thread acts on. Successes become banners naming the stage or the counts and any files left
 * behind. Failures become a Failed outcome with a prefixed message, and a failed install is first
 * sorted into a game-build, legacy-conflict or rejected-pack outcome.
 */
#include "app/jobs/job_outcomes.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/rejected_pack.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

std::string banner_version_text(const StageManifest& manifest) {
  const std::string build = format_build_number(manifest.build_number);
  const auto& label = manifest.display_label;
  // front() is read only once the label is known to be non-blank; the label prints untrimmed, so
  // "1.2" with build text B gives "v1.2 · B" and "V3" gives "V3 · B".
  if (!label || trim_white_space(*label).empty()) return build;
  const bool has_v = label->front() == 'v' || label->front() == 'V';
  return fmt::format("{}{} \u00b7 {}", has_v ? "" : "v", *label, build);
}

namespace {

std::vector<std::string> display_texts(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> texts;
  for (const auto& path : paths) texts.push_back(path_display_text(path));
  return texts;
}

// The sentence that names the backups and temporaries an operation could not delete (nothing shows
// them, and no later operation takes them away); empty when there are none.
std::string left_behind_text(const std::vector<std::string>& files) {
  if (files.empty()) return "";
  // Starts with a space so it can follow a sentence directly: one file ends "delete it by hand.",
  // two end "a, b; delete them by hand."
  return fmt::format(" Could not delete {}; delete {} by hand.", fmt::join(files, ", "),
                     files.size() == 1 ? "it" : "them");
}

}  // namespace

// The trailing true makes the main thread preview the next queued pack, and the ACR Daily hint is
// added only when that notice is present.
JobOutcome installed_outcome(const InstallOutcome& outcome, bool acr_daily_present) {
  const StageManifest& manifest = outcome.manifest;
  return JobOutcome::Installed{
      "INSTALLED & REGISTERED \u2014 Safe to launch Assetto Corsa Rally!",
      fmt::format("{}: {} ({}) \u2022 9 DataTables merged into {}.{}{}", manifest.rally_name, manifest.stage_name,
                  banner_version_text(manifest), outcome.container_name,
                  acr_daily_present ? " Refresh ACR Daily to sync its merged stage list." : "",
                  left_behind_text(display_texts(outcome.left_behind))),
      outcome.merge_warnings, true};
}

namespace {

bool is_registry_error(const CoreError& error, RegistryError::Kind kind) {
  // The registry details are read only after both the kind and their presence are checked.
  return error.kind == CoreError::Kind::Registry && error.registry && error.registry->kind == kind;
}

}  // namespace

JobOutcome install_failed_outcome(const CoreError& error, const std::filesystem::path& pack_path,
                                  std::string_view stage_name, std::string_view rally_name) {
  // These two checks run before is_pack_fault, so such errors get their own outcome whatever
  // is_pack_fault says of them.
  if (is_registry_error(error, RegistryError::Kind::UnsupportedLayout)) return JobOutcome::GameBuildUnverified{};
  if (error.kind == CoreError::Kind::LegacyRegistryConflict)
    return JobOutcome::LegacyConflict{pack_path, fmt::format("{} ({})", stage_name, rally_name)};
  if (!is_pack_fault(error)) return JobOutcome::Failed{fmt::format("Install failed: {}", error.message())};
  return JobOutcome::PackRejected{rejected_pack_file_name(pack_path), error.message(), is_tampered_rejection(error)};
}

JobOutcome removal_outcome(const CoreResult<RemovalOutcome>& removed, std::string stage_name) {
  if (!removed) return JobOutcome::Failed{fmt::format("Remove failed: {}", removed.error().message())};
  return JobOutcome::Removed{std::move(stage_name), display_texts(removed->left_behind)};
}

std::string removed_banner_text(const JobOutcome::Removed& removed) {
  if (removed.left_behind.empty()) return fmt::format("Removed {} cleanly from ~mods.", removed.stage_name);
  return fmt::format("Removed {} from ~mods.{}", removed.stage_name, left_behind_text(removed.left_behind));
}

JobOutcome rebuild_outcome(const CoreResult<RegistryRebuildOutcome>& rebuilt) {
  if (!rebuilt) return JobOutcome::Failed{fmt::format("Registry rebuild failed: {}", rebuilt.error().message())};
  // Foreign packs are counted by the included stems, so five stages and two stems give "5 KDX
  // stage(s) + 2 foreign pack(s) merged into C."
  const std::string foreign =
      rebuilt->included_stems.empty() ? "" : fmt::format(" + {} foreign pack(s)", rebuilt->included_stems.size());
  return JobOutcome::RegistryRebuilt{
      "REGISTRY REBUILT \u2014 Safe to launch Assetto Corsa Rally!",
      fmt::format("{} KDX stage(s){} merged into {}.{}", rebuilt->stage_count, foreign, rebuilt->container_name,
                  left_behind_text(display_texts(rebuilt->left_behind))),
      rebuilt->merge_warnings};
}

}  // namespace kdx
