/*
 * Builds the OperationPreview of an install, update or removal without writing to ~mods.
 * preview_install_verified opens and verifies the pack, weighs it against the trust catalog, and
 * checks its menu card and rows against installed stages. It then lists the container files it
 * would add or replace, the registry container it rebuilds, the legacy files it migrates and the
 * files of the previous build it leaves behind, with the room needed and the room free.
 * preview_removal lists one stage's recorded files and what happens to the registry container.
 * Each check returns its error at once, so a refused pack yields no partial preview.
 */
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/try.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/pack/entry_readers.hpp"
#include "core/pack/verify_pack.hpp"
#include "core/trust/catalog.hpp"
#include "registry/stage_rows.hpp"

namespace kdx {

namespace {

// symlink_status makes a link count by itself, even a broken one. A path whose status cannot be
// read counts as absent.
bool exists_now(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void add_or_replace(OperationPreview& preview, std::filesystem::path target) {
  (exists_now(target) ? preview.files_to_replace : preview.files_to_add).push_back(std::move(target));
}

const InstalledStageRecord* find_record(std::span<const InstalledStageRecord> records, std::string_view stage_id) {
  // The first record with that id wins; when there is none, the result is null.
  for (const auto& record : records)
    if (record.manifest.stage_id == stage_id) return &record;
  return nullptr;
}

// The pack's menu card, checked as the registry rebuild of its install checks it before building
// any row, so a card the install must refuse is refused here with the same text. A card that is
// missing or cannot be read is none: the install itself says why.
CoreResult<std::optional<MenuCard>> read_checked_menu_card(const std::filesystem::path& pack,
                                                          const StageManifest& manifest) {
  auto card = read_pack_menu_card(pack, manifest);
  if (!card || !*card) return std::nullopt;
  auto fits = check_stage_card(manifest.stage_id, **card);
  if (!fits) return tl::unexpected(CoreError::from_registry(std::move(fits.error())));
  return std::move(*card);
}

// A row of the card that an installed stage of another id adds too: the rebuild would refuse the
// pack, and no other copy of it can mend that.
CoreResult<void> refuse_installed_row_clash(std::string_view stage_id, const MenuCard& card,
                                            std::span<const InstalledStageRecord> records) {
  auto clash = find_row_clash(stage_id, card, merge_inputs_for_records(records));
  if (!clash) return {};
  return tl::unexpected(CoreError::installed_row_clash(std::move(clash->duplicate), std::move(clash->stage_id)));
}

}  // namespace

CoreResult<std::filesystem::path> record_mod_file_path(const InstallManager& manager, std::string_view name) {
  std::filesystem::path path = path_from_utf8(name);
  // A plain name has no separator, NUL or colon, is not "." or "..", and is its own last
  // component. The view is built with length 4 so that the NUL is among the characters searched.
  // Example: "stage.PAK" passes, while "sub/stage.pak" and "C:stage.pak" fail.
  bool plain = !name.empty() && name.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos &&
               name != "." && name != ".." && path.filename() == path;
  if (!plain || !has_container_extension(path))
    return tl::unexpected(CoreError::unsafe_path(std::string(name), "not a container file name in ~mods"));
  return manager.mods_dir / path;
}

CoreResult<std::vector<std::filesystem::path>> previous_build_files(const InstallManager& manager,
                                                                    std::span<const InstalledStageRecord> records,
                                                                    std::string_view stage_id,
                                                                    std::span<const std::string> new_names) {
  std::vector<std::filesystem::path> left;
  const InstalledStageRecord* record = find_record(records, stage_id);
  // No record means no previous build and nothing to remove.
  if (!record) return left;
  for (const auto& name : record->mod_files) {
    auto path = record_mod_file_path(manager, name);
    // The player's own file is at fault, never a pack that updates its stage.
    if (!path) return tl::unexpected(CoreError::of_record(KDX_TRY(manager.card_record_path(stage_id)), path.error()));
    // Names are compared byte for byte with the new names. A file the update writes again is kept,
    // and one it no longer ships is listed.
    if (std::find(new_names.begin(), new_names.end(), name) == new_names.end()) left.push_back(std::move(*path));
  }
  return left;
}

CoreResult<SignatureStatus> check_pack_against_catalog(const InstallManager& manager, const std::filesystem::path& pack,
                                                       SignatureStatus status, const InstallServices& services) {
  auto catalog = load_trust_catalog(manager.data_dir / "trust", services.official_keys);
  // Without a loadable catalog, the pack keeps the status it was verified with.
  if (!catalog) return status;
  auto hashed = KDX_TRY(hash_file_sha256(pack).map_error(CoreError::of_pack));
  return trust_verdict_for_pack(*catalog, hashed.sha256, std::move(status));
}

CoreResult<VerifiedInstallPreview> preview_install_verified(const InstallManager& manager,
                                                            const std::filesystem::path& pack,
                                                            const InstallServices& services) {
  auto verified = KDX_TRY(open_stage_pack(pack, services.official_keys, *services.codec));
  OperationPreview preview;
  preview.signature_status = KDX_TRY(check_pack_against_catalog(manager, pack, verified.signature_status, services));
  // The card and row checks come before the ~mods scan and before any file is listed.
  auto card = KDX_TRY(read_checked_menu_card(pack, verified.manifest));
  auto records = KDX_TRY(manager.load_installed_records());
  if (card) KDX_TRY(refuse_installed_row_clash(verified.manifest.stage_id, *card, records));
  bool installed = records_contain_stage(records, verified.manifest.stage_id);
  auto scan = KDX_TRY(scan_mods_folder(manager.mods_dir));
  auto payload = payload_entries(verified.manifest);
  preview.bytes_needed = install_bytes_needed(payload);
  auto names = payload_file_names(payload);
  std::vector<std::filesystem::path> targets;
  for (const auto& name : names) targets.push_back(manager.mods_dir / path_from_utf8(name));
  for (const auto& target : targets) add_or_replace(preview, target);
  // Each file of the registry container is listed as added or replaced, because the install
  // rebuilds it.
  for (auto& path : container_file_paths(manager.mods_dir, kRegistryContainerName))
    add_or_replace(preview, std::move(path));
  auto legacy = unowned_legacy_files(scan, records);
  // Migration happens only when the manifest names the stem of every unowned legacy file;
  // otherwise legacy files stay out of the preview.
  if (!legacy.empty() && replaces_legacy_files(verified.manifest, legacy)) {
    // A legacy file the pack itself ships is replaced, not deleted.
    for (auto& path : files_not_written(std::move(legacy), targets)) preview.files_to_delete.push_back(std::move(path));
    preview.legacy_migration = true;
  }
  for (auto& path : KDX_TRY(previous_build_files(manager, records, verified.manifest.stage_id, names)))
    if (exists_now(path)) preview.files_to_delete.push_back(std::move(path));
  preview.bytes_free = KDX_TRY(services.free_space(manager.mods_dir));
  // The operation is Update when a record with this stage id already exists; otherwise it is
  // Install.
  preview.operation = installed ? JournalOperation::Update : JournalOperation::Install;
  return VerifiedInstallPreview{std::move(verified), std::move(preview), std::move(card)};
}

CoreResult<OperationPreview> inspect_pack(const InstallManager& manager, const std::filesystem::path& pack,
                                          const InstallServices& services) {
  // The verified pack and card are dropped; only the preview is kept.
  return preview_install_verified(manager, pack, services).map([](auto inspected) { return std::move(inspected.preview); });
}

CoreResult<OperationPreview> preview_install(const InstallManager& manager, const std::filesystem::path& pack,
                                             const InstallServices& services) {
  return inspect_pack(manager, pack, services);
}

CoreResult<OperationPreview> preview_removal(const InstallManager& manager, std::string_view stage_id,
                                             const InstallServices& services) {
  auto records = KDX_TRY(manager.load_installed_records());
  const InstalledStageRecord* record = find_record(records, stage_id);
  if (!record) return tl::unexpected(CoreError::stage_not_installed(std::string(stage_id)));
  OperationPreview preview;
  // Every recorded file is listed whether or not it is still present, and one unsafe recorded name
  // fails the whole preview.
  for (const auto& name : record->mod_files)
    preview.files_to_delete.push_back(KDX_TRY(record_mod_file_path(manager, name)));
  // The record was found, so a single record means this stage is the last one, and the registry
  // container goes with it.
  bool last = records.size() == 1;
  for (auto& path : container_file_paths(manager.mods_dir, kRegistryContainerName)) {
    // Otherwise each registry file is listed as replaced, whether it exists or not, because the
    // rebuild writes it.
    if (!last)
      preview.files_to_replace.push_back(std::move(path));
    else if (exists_now(path))
      preview.files_to_delete.push_back(std::move(path));
  }
  preview.bytes_free = KDX_TRY(services.free_space(manager.mods_dir));
  // Removing the last stage writes nothing; any other removal needs the rebuild allowance of 4
  // MiB.
  preview.bytes_needed = last ? 0 : kRebuildDiskAllowance;
  preview.signature_status = record->signature_status;
  preview.operation = JournalOperation::Remove;
  return preview;
}

}  // namespace kdx
