#pragma once

// Which installed stages have a newer build, according to a local catalog file, the cached
// versions catalog and the trust catalog.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/trust/catalog.hpp"

namespace kdx {

// The newer build found for one stage.
struct StageUpdateInfo {
  std::string latest_build;                // trimmed
  std::string display_text;                // "{label} ({build})", or the build alone
  std::optional<std::string> page_url;     // validated
  bool operator==(const StageUpdateInfo&) const = default;
};

// The local catalog file that the `versions_url` setting names: a path, or a "file://" link to
// one. Blank texts and http or https addresses name none.
std::optional<std::filesystem::path> override_catalog_path(const std::optional<std::string>& versions_url);

// For each (stage id, installed build) row, the best newer build among the override catalog, the
// cached catalog and the trust catalog's newest approved builds, in that order; stages without a
// newer build are left out. Among equal newer builds the first keeps its build, and a missing
// label or page link is taken from a later one. A later row with the same stage id replaces an
// earlier result.
std::map<std::string, StageUpdateInfo> load_catalog_updates(
    const std::optional<std::string>& override_text, const std::optional<std::filesystem::path>& cache_path,
    const std::optional<TrustCatalog>& trust_catalog, std::span<const std::pair<std::string, std::string>> rows);

}  // namespace kdx
