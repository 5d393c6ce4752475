#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/manager/install_services.hpp"
#include "core/manager/stage_operations.hpp"
#include "support/game_folders.hpp"
#include "support/files.hpp"
#include "support/pack_builder.hpp"

namespace kdx::test {

// A temporary game folder with injected services: the running check, the free space and a
// container builder that writes three small files naming the stages and foreign packs it merged.
class StageOperationsFixture {
 public:
  StageOperationsFixture();

  // Writes a valid pack of stage `stage_id` (rally "r") and returns its path; `edit` bends it first.
  std::filesystem::path pack(const std::string& stage_id, const std::function<void(TestPack&)>& edit = {});
  // The same with the rally and the stage given.
  std::filesystem::path pack(const std::string& rally_id, const std::string& stage_id,
                             const std::function<void(TestPack&)>& edit);

  // A pack of the maker's legacy stage (rally "tellune", stage "vi5") that ships its container under
  // the legacy stem "zz_tellune_s_vi5morvaze_P" and lists that stem and the legacy registry's in
  // `legacy_replaces`, with build number `build`.
  std::filesystem::path legacy_stem_pack(std::uint64_t build);

  // Has the registry engine itself merge into a synthetic stock container in the game's Paks folder.
  void use_registry_engine();
  // A pack (rally "r") whose menu card merges into the synthetic stock tables as it is, `edit_card`
  // bending the card first.
  std::filesystem::path mergeable_pack(const std::string& stage_id,
                                       const std::function<void(MenuCard&)>& edit_card = {});

  CoreResult<InstallOutcome> install(const std::filesystem::path& pack_path);
  CoreResult<RemovalOutcome> remove(const std::string& stage_id);
  CoreResult<RegistryRebuildOutcome> rebuild();

  // The names of the files in ~mods, sorted.
  std::set<std::string> mods_files() const;
  // The stage ids of the installed records, in load order.
  std::vector<std::string> record_ids() const;
  // What the container file at `path` says it merged: "stages: a,b; foreign: x".
  static std::string merged(const std::filesystem::path& path);
  // No journal and no staging folder.
  bool settled() const;

  GameFolders g;
  InstallServices services;
  std::optional<std::string> running;
  std::uint64_t free_bytes = std::uint64_t(1) << 40;
  std::vector<std::string> included;

 private:
  TempDir packs_;
  int pack_count_ = 0;
};

}  // namespace kdx::test
