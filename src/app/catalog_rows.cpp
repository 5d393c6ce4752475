/*
 * Sets each stage row's update notice from the versions catalog, loaded with the trust catalog for
 * the stage ids and builds that the rows hold.
 */
#include "app/catalog_rows.hpp"

#include "app/settings/catalog_updates.hpp"
#include "app/settings/versions_catalog.hpp"
#include "app/state/selections.hpp"

namespace kdx {

void apply_catalog_updates(std::vector<StageRow>& rows, const AppSettings& settings, const AppServices& services) {
  const auto pairs = collect_stage_ids_and_builds(rows);
  // When the rows give no pairs, neither catalog is loaded.
  if (pairs.empty()) return;
  const auto trust = load_trust_catalog(services.data_dir / "trust", services.install.official_keys);
  const auto updates = load_catalog_updates(settings.versions_url, versions_cache_path(services.data_dir), trust, pairs);
  for (StageRow& row : rows) {
    if (row.is_legacy) continue;
    auto found = updates.find(row.stage_id);
    // Cleared first, so a row the catalog no longer lists loses an earlier notice. Legacy rows are
    // skipped before this and keep theirs.
    row.update_text.reset();
    row.update_page_url.reset();
    if (found == updates.end()) continue;
    row.update_text = found->second.display_text;
    row.update_page_url = found->second.page_url;
  }
}

}  // namespace kdx
