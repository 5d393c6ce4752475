/*
 * Runs the once-per-start catalog fetch. The trust catalog is refreshed first and its result is
 * ignored, then the versions catalog is downloaded and stored only when it parses. The done report
 * follows both, whatever they returned.
 */
#include "app/settings/versions_fetch.hpp"

#include "app/settings/versions_catalog.hpp"
#include "core/atomic_file.hpp"
#include "platform/https.hpp"

namespace kdx {

namespace {

void refresh_versions_cache(const TrustSource& source, const std::filesystem::path& cache_path) {
  auto body = https_get(source.host, kVersionsCatalogPath, kVersionsCatalogMaxBytes, source.https);
  if (!body) return;
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  // Parsing only validates: the exact downloaded bytes, not a rewritten catalog, are what reach
  // the cache.
  if (!parse_versions_catalog(text)) return;
  // A cache that cannot be written keeps its old content; the next start tries again.
  (void)write_file_atomic(cache_path, *body);
}

}  // namespace

void fetch_versions_job(const TrustSource& source, const std::filesystem::path& trust_folder,
                        const std::filesystem::path& cache_path, const std::function<void()>& report_done) {
  (void)refresh_trust_catalog(trust_folder, source);
  refresh_versions_cache(source, cache_path);
  report_done();
}

}  // namespace kdx
