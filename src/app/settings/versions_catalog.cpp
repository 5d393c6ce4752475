/*
 * Parses the versions catalog JSON into a map from stage id to its latest build, optional label,
 * display label and page link, and loads it from disk under a size limit. Any read or parse
 * failure makes load_versions_catalog_file return none, discarding the whole file.
 */
#include "app/settings/versions_catalog.hpp"

#include "base/file.hpp"
#include "core/json/reader.hpp"
#include "platform/data_dir.hpp"

namespace kdx {

namespace {

JsonStatus read_json_value(JsonReader& r, StageVersionEntry& out) {
  return r.read_record("struct StageVersionEntry",
                       {
                           json_field("latest_build", JsonPresence::Required, out.latest_build),
                           json_field("label", JsonPresence::Optional, out.label),
                           json_field("display_label", JsonPresence::Optional, out.display_label),
                           json_field("page_url", JsonPresence::Optional, out.page_url),
                       });
}

JsonStatus read_stages(JsonReader& r, std::map<std::string, StageVersionEntry>& out) {
  out.clear();
  // A JSON null for "stages" is accepted as no stages; clearing first keeps the map empty in that
  // case.
  if (KDX_TRY(r.read_null())) return {};
  return r.read_map("a map", [&out](JsonReader& value, std::string stage_id) -> JsonStatus {
    StageVersionEntry entry;
    // Each entry requires latest_build, so one entry without it fails the whole catalog.
    KDX_TRY(read_json_value(value, entry));
    // insert_or_assign means a stage id repeated in the JSON keeps its last entry.
    out.insert_or_assign(std::move(stage_id), std::move(entry));
    return {};
  });
}

JsonResult<VersionsCatalog> read_versions_catalog(JsonReader& r) {
  VersionsCatalog catalog;
  KDX_TRY(r.read_record("struct VersionsCatalog",
                        {
                            {"stages", JsonPresence::Optional,
                             [&catalog](JsonReader& member) { return read_stages(member, catalog.stages); }},
                        }));
  return catalog;
}

}  // namespace

JsonResult<VersionsCatalog> parse_versions_catalog(std::string_view text) {
  return read_json_document<VersionsCatalog>(text, read_versions_catalog);
}

std::optional<VersionsCatalog> load_versions_catalog_file(const std::filesystem::path& path) {
  auto text = read_file_limited(path, kVersionsCatalogMaxBytes);
  if (!text) return std::nullopt;
  auto catalog = parse_versions_catalog(*text);
  if (!catalog) return std::nullopt;
  return std::move(*catalog);
}

std::filesystem::path versions_cache_path() { return versions_cache_path(app_data_dir()); }

std::filesystem::path versions_cache_path(const std::filesystem::path& data_dir) {
  // The cached catalog lives in the data folder's "trust" subfolder.
  return data_dir / "trust" / "versions.json";
}

}  // namespace kdx
