#pragma once

// The records the screens show and the messages a background job sends to the main thread. All
// of them are plain values: a copy is independent of its original (image bytes are shared, but
// they never change).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/shared_bytes.hpp"
#include "core/manager/journal_record.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

// One row of the stage list: an installed stage, or the one row standing for legacy
// single-stage files.
struct StageRow {
  std::string stage_id;
  std::string rally_id;
  std::string rally_name;
  std::string stage_name;
  std::string maker_name;
  std::string build_number;    // "b<N>-YYYYMMDD-HHMM"
  std::string short_build_id;  // the first 10 characters of the build id
  std::optional<std::string> maker_url;
  std::optional<std::string> display_label;
  std::optional<std::string> update_text;      // a newer build named by the catalogs
  std::optional<std::string> update_page_url;  // its validated web page
  std::optional<std::string> summary;
  std::optional<std::string> surface_label;  // "TARMAC", "GRAVEL" or "SNOW"
  std::optional<std::string> art_approved_by;
  std::optional<std::string> art_approved_date;
  std::optional<SharedBytes> contact_sheet_jpeg;
  SignatureStatus signature_status = Unsigned{};
  std::optional<float> length_km;
  std::uint64_t installed_bytes = 0;  // the stage's files as they lie in ~mods
  bool is_legacy = false;
  bool is_draft = false;
  bool operator==(const StageRow&) const = default;
};

// One foreign pack group found in ~mods, as the stage list shows it.
struct ForeignItem {
  std::string stem;   // letter case as found in ~mods
  std::string label;
  std::optional<std::string> reason;  // why the group counts as a menu registry
  std::uint64_t file_count = 0;
  bool is_registry = false;
  bool parked = false;        // parked files and no active file
  bool is_version_2 = false;
  bool included = false;      // merged into the program's own registry
  // A registry that is neither parked nor included: installs and rebuilds ask about it first.
  bool undecided() const { return is_registry && !parked && !included; }
  bool operator==(const ForeignItem&) const = default;
};

// Active menu registries of other authors that are not included in the merge.
struct CompetingRegistry {
  std::vector<std::string> files;  // file names, in the scan's order; never empty
  std::filesystem::path mods_dir;
  bool operator==(const CompetingRegistry&) const = default;
};

// One line of the list "FILES TO WRITE / MODIFY".
struct PlanFile {
  std::string action;  // "ADD", "REPLACE", "DELETE" or "REBUILD"
  std::string path;    // "~mods", a separator and the file name
  std::uint64_t bytes = 0;
  bool operator==(const PlanFile&) const = default;
};

// How a pack's build relates to the installed one.
enum class VersionRelation : std::uint8_t {
  NotInstalled = 0,
  Newer = 1,  // newer, or the installed build does not parse
  Older = 2,
  Same = 3,
  Removal = 4,
};

// An install, update or removal waiting for the user's confirmation.
struct ActionPlan {
  std::string title;
  std::string action_label;  // text of the primary button
  std::string stage_name;
  std::string rally_name;
  std::string maker_name;
  std::string version_full;
  std::string short_build_id;
  std::string version_short;
  std::vector<PlanFile> files;
  std::string game_drive;
  std::string stage_id;
  std::optional<std::string> maker_url;
  std::optional<std::string> installed_version_full;
  std::optional<std::string> installed_version_short;
  std::optional<std::filesystem::path> pack_path;  // none for a removal
  std::optional<std::string> surface_label;
  std::optional<std::string> art_approved_by;
  std::optional<std::string> art_approved_date;
  std::optional<SharedBytes> contact_sheet_jpeg;
  SignatureStatus signature_status = Unsigned{};
  std::optional<float> length_km;
  std::uint64_t sandbox_package_count = 0;
  std::uint64_t bytes_needed = 0;
  std::uint64_t bytes_free = 0;
  std::uint64_t queued_packs = 0;  // packs still waiting in the queue
  bool legacy_migration = false;   // the install deletes the legacy single-stage files
  bool is_draft = false;
  bool unverified_consent = false;  // the consent checkbox for an unverified pack
  bool signature_downgrade = false;  // the installed build is verified and the pack is not
  JournalOperation operation = JournalOperation::Install;
  VersionRelation version_relation = VersionRelation::NotInstalled;
  bool operator==(const ActionPlan&) const = default;
};

// What the Working screen shows while a job runs.
struct WorkingProgress {
  std::string title;
  std::array<std::string, 3> steps;
  std::string status;
  std::uint64_t step = 0;  // the step under way, counted from 0; the ones before it are done
  float fraction = 0;      // 0 to 1
  bool cancellable = false;  // a started job cannot be cancelled
  bool operator==(const WorkingProgress&) const = default;
};

namespace job_outcome_kind {

// The install or update succeeded.
struct Installed {
  std::string banner_title;
  std::string banner_text;
  std::vector<std::string> merge_warnings;
  bool continue_queue = true;  // go on with the next queued pack
  bool operator==(const Installed&) const = default;
};

struct Removed {
  std::string stage_name;
  std::vector<std::string> left_behind;  // backups and temporaries it could not delete, as display texts
  bool operator==(const Removed&) const = default;
};

struct RegistryRebuilt {
  std::string banner_title;
  std::string banner_text;
  std::vector<std::string> merge_warnings;
  bool operator==(const RegistryRebuilt&) const = default;
};

// The install met legacy single-stage files.
struct LegacyConflict {
  std::filesystem::path pack_path;
  std::string pack_label;
  bool operator==(const LegacyConflict&) const = default;
};

// The install met a game build whose menu tables this program cannot read.
struct GameBuildUnverified {
  bool operator==(const GameBuildUnverified&) const = default;
};

struct PackRejected {
  std::string file_name;
  std::string message;
  bool tampered = false;  // a tampered signature or a revoked pack
  bool operator==(const PackRejected&) const = default;
};

// A removal or rebuild failed, or an install for a reason that is not the pack's.
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};

using Variant = std::variant<Installed, Removed, RegistryRebuilt, LegacyConflict, GameBuildUnverified, PackRejected,
                             Failed>;

}  // namespace job_outcome_kind

// The result of one job, its one final message.
struct JobOutcome : job_outcome_kind::Variant {
  using job_outcome_kind::Variant::Variant;
  using Installed = job_outcome_kind::Installed;
  using Removed = job_outcome_kind::Removed;
  using RegistryRebuilt = job_outcome_kind::RegistryRebuilt;
  using LegacyConflict = job_outcome_kind::LegacyConflict;
  using GameBuildUnverified = job_outcome_kind::GameBuildUnverified;
  using PackRejected = job_outcome_kind::PackRejected;
  using Failed = job_outcome_kind::Failed;
};

namespace job_message_kind {

// Replaces what the Working screen shows.
struct Progress {
  WorkingProgress progress;
  bool operator==(const Progress&) const = default;
};

// The one final message of a job.
struct Finished {
  JobOutcome outcome;
  bool operator==(const Finished&) const = default;
};

using Variant = std::variant<Progress, Finished>;

}  // namespace job_message_kind

// One message on the job channel.
struct JobMessage : job_message_kind::Variant {
  using job_message_kind::Variant::Variant;
  using Progress = job_message_kind::Progress;
  using Finished = job_message_kind::Finished;
};

}  // namespace kdx
