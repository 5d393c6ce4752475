/*
 * Supplies a ContainerBuilder that ignores the install manager and writes one identical text into
 * the .pak, .utoc and .ucas files it names under the staging folder. The text lists the records'
 * stage ids and the foreign stems, and every foreign stem is reported back as merged.
 */
#include "support/stand_in_registry.hpp"

#include "support/files.hpp"

namespace kdx::test {

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  // Commas go only between items: an empty list gives an empty string, and a single item gives
  // itself alone.
  for (const auto& text : texts) out += (out.empty() ? "" : ",") + text;
  return out;
}

}  // namespace

ContainerBuilder stand_in_container_builder() {
  return [](const InstallManager&, std::span<const InstalledStageRecord> records,
                  const IncludedForeignPacks& foreign, const std::filesystem::path& staging,
                  const std::string& name) -> CoreResult<RegistryOutput> {
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record.manifest.stage_id);
    std::string content = "stages: " + joined(ids) + "; foreign: " + joined(foreign.stems);
    RegistryOutput built;
    built.pak_path = staging / (name + ".pak");
    built.utoc_path = staging / (name + ".utoc");
    built.ucas_path = staging / (name + ".ucas");
    for (const auto* path : {&built.pak_path, &built.utoc_path, &built.ucas_path}) write_text_file(*path, content);
    built.foreign_report.merged_packs = foreign.stems;
    return built;
  };
}

}  // namespace kdx::test
