/*
 * Supplies the shared test setup: packs are written into a private temporary folder under unique
 * names, and install, removal and rebuild go to the core operations with this fixture's manager,
 * `included` list and services. The injected services read the fields `running` and `free_bytes`
 * at each call, so a test steers the checks by changing them between calls. The remaining methods
 * read back ~mods, the installed records and whether a journal or staging folder is left.
 */
#include "stage_operations_fixture.hpp"

#include "support/files.hpp"
#include "support/merge_fixtures.hpp"
#include "support/stand_in_registry.hpp"
#include "support/stock_container.hpp"

namespace kdx::test {

StageOperationsFixture::StageOperationsFixture() {
  services = default_install_services();
  // These lambdas capture `this`, so the fixture must stay where it was built; a copy would still
  // read the original's fields.
  services.game_running = [this] { return running; };
  services.free_space = [this](const std::filesystem::path&) -> CoreResult<std::uint64_t> { return free_bytes; };
  services.build_container = stand_in_container_builder();
}

std::filesystem::path StageOperationsFixture::pack(const std::string& stage_id,
                                                   const std::function<void(TestPack&)>& edit) {
  return pack("r", stage_id, edit);
}

std::filesystem::path StageOperationsFixture::pack(const std::string& rally_id, const std::string& stage_id,
                                                   const std::function<void(TestPack&)>& edit) {
  TestPack pack = test_pack(rally_id, stage_id);
  if (edit) edit(pack);
  // The counter keeps names unique, so a second pack of the same stage, as "s_2.kdxstage" after
  // "s_1.kdxstage", never overwrites the first.
  auto path = packs_.path() / (stage_id + "_" + std::to_string(++pack_count_) + ".kdxstage");
  pack.write(path);
  return path;
}

std::filesystem::path StageOperationsFixture::legacy_stem_pack(std::uint64_t build) {
  return pack("tellune", "vi5", [build](TestPack& p) {
    for (const auto& path : triplet_paths("tellune", "vi5")) {
      // The bytes are copied out before their entry is removed, then stored under the legacy stem
      // with the same extension, so a ".utoc" stays a ".utoc".
      Bytes data = p.file(path)->data;
      p.remove_file(path);
      p.set_file("stage/zz_tellune_s_vi5morvaze_P" + std::filesystem::path(path).extension().string(), data);
    }
    p.edit_manifest = [build](StageManifest& m) {
      m.build_number.number = build;
      m.legacy_replaces = std::vector<std::string>{"zz_tellune_s_vi5morvaze_P", "zz_tellune_registry_P"};
    };
  });
}

void StageOperationsFixture::use_registry_engine() {
  services.build_container = default_install_services().build_container;
  write_stock_container(g.manager.paks_dir);
}

std::filesystem::path StageOperationsFixture::mergeable_pack(const std::string& stage_id,
                                                             const std::function<void(MenuCard&)>& edit_card) {
  return pack(stage_id, [&](TestPack& p) {
    // The stock-compatible card, with the custom map rows the art gate asks for.
    MenuCard card = mergeable_menu_card("r", stage_id);
    for (auto& variant : card.variants)
      if (!variant.elevation_map_row) variant.elevation_map_row = variant.map_small_row;
    if (edit_card) edit_card(card);
    p.set_menu_card(card);
  });
}

CoreResult<InstallOutcome> StageOperationsFixture::install(const std::filesystem::path& pack_path) {
  return install_or_update_stage(g.manager, pack_path, included, services);
}

CoreResult<RemovalOutcome> StageOperationsFixture::remove(const std::string& stage_id) {
  return remove_stage(g.manager, stage_id, included, services);
}

CoreResult<RegistryRebuildOutcome> StageOperationsFixture::rebuild() {
  return rebuild_merged_registry(g.manager, included, services);
}

std::set<std::string> StageOperationsFixture::mods_files() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(g.mods)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> StageOperationsFixture::record_ids() const {
  std::vector<std::string> ids;
  auto records = g.manager.load_installed_records();
  // A failed load becomes one bracketed entry holding the error text, so a comparison with the
  // expected ids prints the reason.
  if (!records) return {"<" + records.error().message() + ">"};
  for (const auto& record : *records) ids.push_back(record.manifest.stage_id);
  return ids;
}

std::string StageOperationsFixture::merged(const std::filesystem::path& path) { return read_text_file(path); }

bool StageOperationsFixture::settled() const {
  return !std::filesystem::exists(g.journal) && !std::filesystem::exists(g.staging);
}

}  // namespace kdx::test
