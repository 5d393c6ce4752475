#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/trust/catalog.hpp"

namespace kdx {

// The versions catalog's address on the maker's site.
inline constexpr std::string_view kVersionsCatalogPath = "/api/versions.json";

// The body of the catalog-fetch thread, run once per start: refreshes the trust catalog in
// `trust_folder`, then downloads the versions catalog from `source` (at most the catalog limit)
// and, when it parses, replaces the cache at `cache_path` with the exact bytes through the atomic
// writer. Every failure leaves the cache as it was. `report_done` is called exactly once, at the
// end, whatever happened.
void fetch_versions_job(const TrustSource& source, const std::filesystem::path& trust_folder,
                        const std::filesystem::path& cache_path, const std::function<void()>& report_done);

}  // namespace kdx
