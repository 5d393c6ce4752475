/*
 * Finds, for each installed stage, the newest build offered by an optional local override catalog,
 * the cached versions catalog and the trust catalog's latest builds. Each source is loaded once.
 * Every row then runs its three candidates through offer, which keeps only builds newer than the
 * installed one and the greatest of those; an equal later offer only fills a missing label or page
 * link. The winner becomes a StageUpdateInfo with its display text. A source that is absent,
 * unreadable or unparsable contributes no candidates.
 */
#include "app/settings/catalog_updates.hpp"

#include <fmt/format.h>

#include "app/settings/page_links.hpp"
#include "app/settings/version_order.hpp"
#include "app/settings/versions_catalog.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

// One source's offer of a build for a stage.
struct Candidate {
  std::string build;
  std::optional<std::string> label;
  std::optional<std::string> page_url;
};

// A missing or all-whitespace label becomes none, so offer can still fill it from a later source.
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The build is trimmed but not checked here, so an unparsable build later compares NotComparable
// and offer drops it.
std::optional<Candidate> catalog_candidate(const std::optional<VersionsCatalog>& catalog, const std::string& stage_id) {
  if (!catalog) return std::nullopt;
  auto found = catalog->stages.find(stage_id);
  if (found == catalog->stages.end()) return std::nullopt;
  const StageVersionEntry& entry = found->second;
  // A present "label" wins even when blank, and then hides "display_label".
  return Candidate{std::string(trim_white_space(entry.latest_build)),
                   non_blank(entry.label ? entry.label : entry.display_label), validated_page_url(entry.page_url)};
}

std::optional<Candidate> trust_candidate(const std::map<std::string, LatestCatalogBuild>& builds,
                                         const std::string& stage_id) {
  auto found = builds.find(stage_id);
  if (found == builds.end()) return std::nullopt;
  const LatestCatalogBuild& build = found->second;
  return Candidate{std::string(trim_white_space(build.version)), non_blank(build.display_label),
                   validated_page_url(build.page_url)};
}

// Keeps the best of the candidates newer than `installed`.
void offer(std::optional<Candidate>& best, std::optional<Candidate> candidate, const std::string& installed) {
  // Only a candidate strictly newer than the installed build counts; Equal, Less or NotComparable
  // drops it.
  if (!candidate || compare_versions(candidate->build, installed) != VersionOrder::Greater) return;
  if (!best) {
    best = std::move(candidate);
    return;
  }
  // Against the current best, a newer build replaces it whole, and an equal one only fills its
  // missing label or link. An older or incomparable one is ignored, so the earlier source wins
  // ties.
  switch (compare_versions(candidate->build, best->build)) {
    case VersionOrder::Greater: best = std::move(candidate); break;
    case VersionOrder::Equal:
      if (!best->label) best->label = std::move(candidate->label);
      if (!best->page_url) best->page_url = std::move(candidate->page_url);
      break;
    case VersionOrder::Less:
    case VersionOrder::NotComparable: break;
  }
}

// Example: label "Winter" and build "1.2" give the display text "Winter (1.2)"; without a label
// the display is just "1.2".
StageUpdateInfo update_info(Candidate best) {
  std::string display = best.label ? fmt::format("{} ({})", *best.label, best.build) : best.build;
  return StageUpdateInfo{std::move(best.build), std::move(display), std::move(best.page_url)};
}

}  // namespace

std::optional<std::filesystem::path> override_catalog_path(const std::optional<std::string>& versions_url) {
  if (!versions_url) return std::nullopt;
  const std::string_view text = trim_white_space(*versions_url);
  // Remote addresses name no local file, so they yield no override path.
  if (text.empty() || text.starts_with("http://") || text.starts_with("https://")) return std::nullopt;
  if (!text.starts_with("file://")) return path_from_utf8(text);
  // "file:///srv/v.json" names /srv/v.json and "file://v.json" the relative v.json: the link's own
  // "/" separators are the path's.
  std::string_view path = text.substr(7);
  if (std::filesystem::path::preferred_separator == '\\') {
    // Windows links name the drive after the third slash: "file:///C:/cat/v.json" is C:\cat\v.json;
    // without a drive "file:///srv/v.json" stays \srv\v.json, rooted on the current drive.
    if (path.size() >= 3 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == ':') path.remove_prefix(1);
    return path_from_utf8(path).make_preferred();
  }
  return path_from_utf8(path);
}

std::map<std::string, StageUpdateInfo> load_catalog_updates(
    const std::optional<std::string>& override_text, const std::optional<std::filesystem::path>& cache_path,
    const std::optional<TrustCatalog>& trust_catalog, std::span<const std::pair<std::string, std::string>> rows) {
  std::optional<VersionsCatalog> override_catalog;
  // Every source is loaded once, before the rows, not once per stage.
  if (auto path = override_catalog_path(override_text)) override_catalog = load_versions_catalog_file(*path);
  std::optional<VersionsCatalog> cached_catalog;
  if (cache_path) cached_catalog = load_versions_catalog_file(*cache_path);
  std::map<std::string, LatestCatalogBuild> trust_builds;
  if (trust_catalog) trust_builds = latest_catalog_builds(*trust_catalog);

  std::map<std::string, StageUpdateInfo> updates;
  for (const auto& [stage_id, installed] : rows) {
    std::optional<Candidate> best;
    offer(best, catalog_candidate(override_catalog, stage_id), installed);
    offer(best, catalog_candidate(cached_catalog, stage_id), installed);
    offer(best, trust_candidate(trust_builds, stage_id), installed);
    if (best) updates.insert_or_assign(stage_id, update_info(std::move(*best)));
  }
  return updates;
}

}  // namespace kdx
