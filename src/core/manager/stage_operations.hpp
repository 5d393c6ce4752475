#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/install_services.hpp"
#include "core/manager/installed_record.hpp"
#include "core/manager/operation_preview.hpp"
#include "core/pack/verify_pack.hpp"
#include "core/records/manifest.hpp"
#include "core/records/menu_card.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

// What an install or update did.
struct InstallOutcome {
  StageManifest manifest;
  std::vector<std::filesystem::path> installed_files;
  std::vector<std::filesystem::path> removed_legacy_files;
  std::vector<std::filesystem::path> registry_files;
  std::string container_name;
  std::vector<std::string> merge_warnings;
  SignatureStatus signature_status = Unsigned{};
  std::vector<std::filesystem::path> left_behind;  // backups and temporaries the commit could not delete
};

// What a removal did.
struct RemovalOutcome {
  std::string stage_id;
  std::vector<std::filesystem::path> removed_files;  // in deletion order, only files that existed
  std::uint64_t remaining_stage_count = 0;
  bool container_deleted = false;
  std::vector<std::filesystem::path> left_behind;  // backups and temporaries the commit could not delete
};

// What a stand-alone registry rebuild did.
struct RegistryRebuildOutcome {
  std::string container_name;
  std::vector<std::filesystem::path> registry_files;  // empty when nothing was written
  std::vector<std::string> included_stems;
  std::vector<std::string> merged_foreign_packs;
  std::vector<std::string> merge_warnings;
  std::uint64_t foreign_rows_added = 0;
  std::uint64_t stage_count = 0;
  std::vector<std::filesystem::path> left_behind;  // backups and temporaries the commit could not delete
};

// The records in their order, without those of `stage_id` (byte-exact).
std::vector<InstalledStageRecord> remove_records_with_stage(std::vector<InstalledStageRecord> records,
                                                            std::string_view stage_id);

// `mods_dir` joined with a file name read from a record. Only a plain file name with a container
// extension is joined; anything else (a folder, "..", an absolute path) is refused with
// CoreError::UnsafePath, so a damaged record can never point a deletion outside ~mods.
CoreResult<std::filesystem::path> record_mod_file_path(const InstallManager& manager, std::string_view name);

// The files of the installed build of `stage_id` (none when it is not installed) that a new build
// writing `new_names` into ~mods leaves behind, each checked as record_mod_file_path does; a name
// that fails is the fault of the stage's record, which the error names (CoreError::of_record).
CoreResult<std::vector<std::filesystem::path>> previous_build_files(const InstallManager& manager,
                                                                    std::span<const InstalledStageRecord> records,
                                                                    std::string_view stage_id,
                                                                    std::span<const std::string> new_names);

// The trust catalog's verdict for a pack: the pack's own status when no cached catalog verifies;
// CoreError::PackRevoked when its digest is revoked.
CoreResult<SignatureStatus> check_pack_against_catalog(const InstallManager& manager, const std::filesystem::path& pack,
                                                       SignatureStatus status, const InstallServices& services);

// A pack as its one verification found it, and what installing it would do.
struct VerifiedInstallPreview {
  VerifiedPack pack;
  OperationPreview preview;
  // The pack's menu card, which fits the game's menu tables as far as can be told without them;
  // none when the pack has none or it cannot be read.
  std::optional<MenuCard> menu_card;
};

// What installing the pack would do, from a fresh verification and the disk as it is now. A menu
// card that fails the registry's card checks refuses the pack with the install's own
// CoreError::Registry.
// The pack is read once for its verification and, when a trust catalog is cached, once more for
// its digest; the verified pack comes back with the preview, so no caller verifies it again.
CoreResult<VerifiedInstallPreview> preview_install_verified(const InstallManager& manager,
                                                            const std::filesystem::path& pack,
                                                            const InstallServices& services);
CoreResult<OperationPreview> inspect_pack(const InstallManager& manager, const std::filesystem::path& pack,
                                          const InstallServices& services);
CoreResult<OperationPreview> preview_install(const InstallManager& manager, const std::filesystem::path& pack,
                                             const InstallServices& services);
// What removing the stage would do.
CoreResult<OperationPreview> preview_removal(const InstallManager& manager, std::string_view stage_id,
                                             const InstallServices& services);

// Installs or updates the pack's stage as one journalled transaction: payload, merged container,
// record, contact sheet and legacy migration are all rolled back together by recovery.
CoreResult<InstallOutcome> install_or_update_stage(const InstallManager& manager, const std::filesystem::path& pack,
                                                   std::span<const std::string> included_stems,
                                                   const InstallServices& services);

// Takes one installed stage out of the game as one journalled transaction.
CoreResult<RemovalOutcome> remove_stage(const InstallManager& manager, std::string_view stage_id,
                                        std::span<const std::string> included_stems, const InstallServices& services);

// Writes the merged container again from the installed stages and the included foreign packs;
// with nothing to merge it deletes the container (refused while a journal is pending).
CoreResult<RegistryRebuildOutcome> rebuild_merged_registry(const InstallManager& manager,
                                                           std::span<const std::string> included_stems,
                                                           const InstallServices& services);

}  // namespace kdx
