#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_ops.hpp"
#include "core/manager/installed_record.hpp"
#include "core/manager/registry_naming.hpp"
#include "platform/block_codec.hpp"
#include "registry/registry_merge.hpp"

namespace kdx {

struct InstallManager;

// The merge input of one installed stage: its id, menu card and build number.
StageMergeInput merge_input_for_record(const InstalledStageRecord& record);
// The same for each record, in order.
std::vector<StageMergeInput> merge_inputs_for_records(std::span<const InstalledStageRecord> records);

// Writes the merged container of `records` (in order) and the included foreign packs into
// `staging` under `container_name`.
using ContainerBuilder = std::function<CoreResult<RegistryOutput>(
    const InstallManager& manager, std::span<const InstalledStageRecord> records, const IncludedForeignPacks& foreign,
    const std::filesystem::path& staging, const std::string& container_name)>;

// What the install, removal and rebuild operations ask of the world outside ~mods. The defaults
// are the real ones; tests replace any of them.
struct InstallServices {
  // The label of the running game, none when it does not run.
  std::function<std::optional<std::string>()> game_running;
  // The bytes available to this user on the volume that would hold the path.
  std::function<CoreResult<std::uint64_t>(const std::filesystem::path&)> free_space;
  ContainerBuilder build_container;
  // The official public keys packs and the trust catalog are verified with, and the codec of the
  // Oodle blocks a pack's container may hold.
  std::vector<std::string> official_keys;
  std::shared_ptr<const BlockCodec> codec;
  // Every change the journal tracks goes through it.
  FileOps* file_ops = &real_file_ops();
};

// The real services.
InstallServices default_install_services();

}  // namespace kdx
