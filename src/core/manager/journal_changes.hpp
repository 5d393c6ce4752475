#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/install_services.hpp"
#include "core/manager/journal.hpp"
#include "core/manager/mods_scan.hpp"

namespace kdx {

// Deletes `path` so that a roll-back can undo it: the journal names a backup sibling, the file is
// renamed there, and the commit deletes the backup. Gives false when nothing stood at the path.
CoreResult<bool> delete_through_journal(JournalTransaction& tx, const std::filesystem::path& path);

// Writes `bytes` into the staging folder (synced and verified) and moves them beside `target` with
// the registry files, so the swap of the container puts them in place and a roll-back takes them
// out again.
CoreResult<void> stage_bytes_into_journal(JournalTransaction& tx, const std::filesystem::path& staging,
                                          const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// staging_dir(), deleted with its content when present and created again. A link standing there,
// or anywhere inside it, is removed as a link and never followed (remove_tree).
CoreResult<std::filesystem::path> fresh_staging_folder(const InstallManager& manager);
// Deletes the staging folder as fresh_staging_folder does; failures are ignored. A link standing
// there is removed, never followed.
void discard_staging_folder(const InstallManager& manager);

// The rebuilt container, its name and the foreign packs merged into it.
struct ContainerBuild {
  std::string container_name;
  IncludedForeignPacks foreign;
  RegistryOutput built;
};

// Chooses the included foreign packs and, from those, the container name, once per operation: the
// build writes under that name and the operation reports it.
ContainerBuild plan_registry_container(const ModsScan& scan, std::span<const std::string> included_stems);

// Has the registry engine write the container of `records` and the planned foreign packs into
// `staging`, under the planned name.
CoreResult<void> build_registry_container(const InstallManager& manager, const InstallServices& services,
                                          ContainerBuild& build, std::span<const InstalledStageRecord> records,
                                          const std::filesystem::path& staging);

// Flushes and hashes the three container files the build wrote into staging and moves them beside
// their targets in ~mods (pak, utoc, ucas); returns the targets.
CoreResult<std::vector<std::filesystem::path>> stage_registry_container(JournalTransaction& tx,
                                                                        const InstallManager& manager,
                                                                        const ContainerBuild& build);

// Deletes, through the journal, the files of the container name that `chosen` leaves stale.
// Nothing it meets ends the operation.
void remove_stale_registry_container(JournalTransaction& tx, const InstallManager& manager, std::string_view chosen);

// CoreError::GameRunning when the manager asks for the check and the game runs.
CoreResult<void> refuse_while_running(const InstallManager& manager, const InstallServices& services);

}  // namespace kdx
