/*
 * Turns installed-stage records into the registry merge's inputs and assembles the real
 * InstallServices. The container builder it installs converts each record to a merge input, in
 * record order, and rebuilds the registry from the game's paks folder and the included foreign
 * packs' utoc paths into the staging folder. Registry errors are mapped into CoreError. The
 * running-game check, the free-space query, the Oodle codec and the trusted public keys come from
 * their platform and catalog helpers.
 */
#include "core/manager/install_services.hpp"

#include "core/manager/disk_space.hpp"
#include "core/manager/running_check.hpp"
#include "core/trust/catalog_data.hpp"
#include "platform/oodle.hpp"

namespace kdx {

StageMergeInput merge_input_for_record(const InstalledStageRecord& record) {
  return {record.manifest.stage_id, record.menu_card, record.manifest.build_number};
}

std::vector<StageMergeInput> merge_inputs_for_records(std::span<const InstalledStageRecord> records) {
  std::vector<StageMergeInput> inputs;
  for (const auto& record : records) inputs.push_back(merge_input_for_record(record));
  return inputs;
}

InstallServices default_install_services() {
  InstallServices services;
  services.game_running = [] { return is_game_running(); };
  services.free_space = [](const std::filesystem::path& path) { return free_disk_space(path); };
  services.build_container = [](const InstallManager& manager, std::span<const InstalledStageRecord> records,
                                const IncludedForeignPacks& foreign, const std::filesystem::path& staging,
                                const std::string& name) -> CoreResult<RegistryOutput> {
    return rebuild_registry(manager.paks_dir, merge_inputs_for_records(records), foreign.utoc_paths, staging, name)
        .map_error(CoreError::from_registry);
  };
  services.codec = std::make_shared<OodleCodec>();
  // The trusted keys are copied into the services' own vector of strings, so the services do not
  // depend on the catalog's storage afterwards.
  auto keys = trusted_public_keys();
  services.official_keys.assign(keys.begin(), keys.end());
  return services;
}

}  // namespace kdx
