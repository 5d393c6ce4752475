#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/allocation_failure.hpp"
#include "base/path_text.hpp"
#include "base/sibling.hpp"
#include "base/try.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/journal_changes.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/pack/entry_readers.hpp"
#include "core/pack/manifest_rules.hpp"
#include "core/pack/verify_pack.hpp"
#include "core/pack/zip_archive.hpp"

namespace kdx {

namespace {

constexpr std::string_view kLegacyConflict =
    "zz_tellune_registry_P.* is present; install the updated VI5 .kdxstage pack to migrate or remove legacy files "
    "first";

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool included(std::string_view stem, std::span<const std::string> included_stems) {
  return std::any_of(included_stems.begin(), included_stems.end(),
                     [&](const std::string& s) { return stems_match(stem, s); });
}

// A registry mod of another author that the user has not included blocks the install.
CoreResult<void> refuse_foreign_registries(const ModsScan& scan, std::span<const std::string> included_stems) {
  for (const ForeignFile& file : scan.foreign_files) {
    if (!file.is_registry) continue;
    auto stem = path_to_utf8(path_from_utf8(file.file_name).stem());
    if (stem.empty()) stem = file.file_name;
    if (included(stem, included_stems)) continue;
    return tl::unexpected(
        CoreError::foreign_registry_conflict(fmt::format("{} ({})", file.file_name, file.reason.value_or(""))));
  }
  return {};
}

// The legacy files the install migrates away, or the conflict when the pack does not replace
// them. `legacy` holds only files no installed stage owns; of those, a file the install itself
// writes is replaced by the swap, never deleted after it.
CoreResult<std::vector<std::filesystem::path>> legacy_files_to_migrate(std::vector<std::filesystem::path> legacy,
                                                                       const StageManifest& manifest,
                                                                       std::span<const std::filesystem::path> written) {
  if (legacy.empty()) return legacy;
  if (!replaces_legacy_files(manifest, legacy))
    return tl::unexpected(CoreError::legacy_registry_conflict(std::string(kLegacyConflict)));
  return files_not_written(std::move(legacy), written);
}

CoreResult<void> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return tl::unexpected(CoreError::io_at(folder, ec));
  return {};
}

CoreResult<void> refuse_without_room(const InstallManager& manager, const InstallServices& services,
                                     std::uint64_t needed) {
  KDX_TRY(create_folders(manager.mods_dir));
  KDX_TRY(create_folders(manager.cards_dir()));
  std::uint64_t free = KDX_TRY(services.free_space(manager.mods_dir));
  if (free < needed) return tl::unexpected(CoreError::insufficient_disk_space(needed, free));
  return {};
}

// Everything of the pack the transaction needs, checked against the disk as it is now.
struct CheckedInstall {
  VerifiedPack pack;
  ZipArchive archive;  // opened once, after the verification, for every entry the install reads
  InstalledStageRecord record;
  std::vector<const ManifestFileEntry*> payload;
  std::vector<std::filesystem::path> targets;         // the payload's places in ~mods
  std::vector<std::filesystem::path> legacy_files;    // deleted after the swap
  std::vector<std::filesystem::path> previous_files;  // the installed build's files the new one does not write
  std::vector<InstalledStageRecord> merged_records;   // the other stages, then the new one
  bool is_update = false;
  ModsScan scan;
};

CoreResult<CheckedInstall> check_install(const InstallManager& manager, const std::filesystem::path& pack_path,
                                         std::span<const std::string> included_stems,
                                         const InstallServices& services) {
  KDX_TRY(refuse_while_running(manager, services));
  auto pack = KDX_TRY(open_stage_pack(pack_path, services.official_keys, *services.codec));
  CheckedInstall c{std::move(pack), KDX_TRY(ZipArchive::open(pack_path))};
  const StageManifest& manifest = c.pack.manifest;
  auto status = KDX_TRY(check_pack_against_catalog(manager, pack_path, c.pack.signature_status, services));
  auto card = KDX_TRY(read_pack_menu_card(c.archive, manifest));
  if (!card) return tl::unexpected(CoreError::invalid_manifest("archive is missing required menu_card.json"));
  c.scan = KDX_TRY(scan_mods_folder(manager.mods_dir));
  auto records = KDX_TRY(manager.load_installed_records());
  KDX_TRY(refuse_foreign_registries(c.scan, included_stems));
  c.payload = payload_entries(manifest);
  auto names = payload_file_names(c.payload);
  for (const auto& name : names) c.targets.push_back(manager.mods_dir / path_from_utf8(name));
  c.legacy_files = KDX_TRY(legacy_files_to_migrate(unowned_legacy_files(c.scan, records), manifest, c.targets));
  std::vector<std::string> payload_paths;
  for (const auto* entry : c.payload) payload_paths.push_back(entry->path);
  KDX_TRY(check_stage_triplet(manifest.rally_id, manifest.stage_id, payload_paths));
  KDX_TRY(refuse_without_room(manager, services, install_bytes_needed(c.payload)));
  c.is_update = records_contain_stage(records, manifest.stage_id);
  c.previous_files = KDX_TRY(previous_build_files(manager, records, manifest.stage_id, names));
  c.merged_records = remove_records_with_stage(std::move(records), manifest.stage_id);
  c.record = InstalledStageRecord{manifest,  std::move(*card),
                                  std::move(names), std::move(status),
                                  c.pack.is_draft ? ReleaseChannel::Draft : ReleaseChannel::Release,
                                  c.pack.menu_art_approval};
  c.merged_records.push_back(c.record);
  return c;
}

// Extracts each container file of the stage into staging, checked against the manifest as it is
// written, and moves it beside its target. A copy left in staging (across volumes) goes at once.
CoreResult<void> stage_payload(JournalTransaction& tx, const CheckedInstall& c, const std::filesystem::path& staging) {
  for (std::size_t i = 0; i < c.payload.size(); ++i) {
    const ManifestFileEntry& entry = *c.payload[i];
    const auto& target = c.targets[i];
    auto temporary = temp_sibling_path(staging / target.filename());
    auto digest = KDX_TRY(extract_stage_file(c.archive, entry.path, temporary, entry.sha256, entry.size));
    KDX_TRY(move_file_into_journal(tx, temporary, target, digest));
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return {};
}

// The new record and contact sheet swap in with the container. A contact sheet that cannot be
// read or written leaves the one already there; a pack without one takes the old one away.
CoreResult<void> stage_record_files(JournalTransaction& tx, const InstallManager& manager, const CheckedInstall& c,
                                    const std::filesystem::path& staging) {
  const std::string& stage_id = c.pack.manifest.stage_id;
  auto json = KDX_TRY(c.record.to_pretty_json());
  KDX_TRY(stage_bytes_into_journal(tx, staging, KDX_TRY(manager.card_record_path(stage_id)), as_bytes(json)));
  auto sheet_path = KDX_TRY(manager.contact_sheet_path(stage_id));
  if (!c.pack.has_contact_sheet) {
    (void)delete_through_journal(tx, sheet_path);
    return {};
  }
  auto sheet = read_pack_contact_sheet(c.archive, c.pack.manifest);
  if (!sheet || !*sheet) return {};
  auto source = staging / sheet_path.filename();
  auto digest = write_file_atomic(source, **sheet);
  if (!digest) return {};
  KDX_TRY(move_registry_file_into_journal(tx, source, sheet_path, *digest));
  return {};
}

}  // namespace

std::vector<InstalledStageRecord> remove_records_with_stage(std::vector<InstalledStageRecord> records,
                                                            std::string_view stage_id) {
  std::erase_if(records, [&](const InstalledStageRecord& r) { return r.manifest.stage_id == stage_id; });
  return records;
}

namespace {

CoreResult<InstallOutcome> install_or_update(const InstallManager& manager, const std::filesystem::path& pack_path,
                                             std::span<const std::string> included_stems,
                                             const InstallServices& services) {
  auto lock = KDX_TRY(manager.lock_data_folder());
  auto c = KDX_TRY(check_install(manager, pack_path, included_stems, services));
  auto staging = KDX_TRY(fresh_staging_folder(manager));
  auto build = plan_registry_container(c.scan, included_stems);
  KDX_TRY(build_registry_container(manager, services, build, c.merged_records, staging));

  auto operation = c.is_update ? JournalOperation::Update : JournalOperation::Install;
  auto tx = KDX_TRY(begin_stage_transaction(manager.journal_path(), operation, c.pack.manifest, *services.file_ops));
  KDX_TRY(stage_payload(tx, c, staging));
  KDX_TRY(swap_staged_files(tx));
  InstallOutcome outcome;
  outcome.registry_files = KDX_TRY(stage_registry_container(tx, manager, build));
  KDX_TRY(stage_record_files(tx, manager, c, staging));
  KDX_TRY(swap_registry_files(tx));
  remove_stale_registry_container(tx, manager, build.container_name);
  for (const auto& legacy : c.legacy_files) KDX_TRY(delete_through_journal(tx, legacy));
  // A build whose files are named differently must not leave the old ones for the game to load.
  for (const auto& previous : c.previous_files) KDX_TRY(delete_through_journal(tx, previous));
  outcome.left_behind = KDX_TRY(commit_transaction(std::move(tx)));
  discard_staging_folder(manager);

  outcome.manifest = std::move(c.pack.manifest);
  outcome.installed_files = std::move(c.targets);
  outcome.removed_legacy_files = std::move(c.legacy_files);
  outcome.container_name = std::move(build.container_name);
  outcome.merge_warnings = std::move(build.built.foreign_report.warnings);
  outcome.signature_status = std::move(c.record.signature_status);
  return outcome;
}

}  // namespace

CoreResult<InstallOutcome> install_or_update_stage(const InstallManager& manager, const std::filesystem::path& pack_path,
                                                   std::span<const std::string> included_stems,
                                                   const InstallServices& services) {
  return catching_allocation_failure([&] { return install_or_update(manager, pack_path, included_stems, services); },
                                     CoreError::io);
}

}  // namespace kdx
