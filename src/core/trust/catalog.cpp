/*
 * Verifies, loads and refreshes the signed trust catalog and applies it to packs.
 * load_trust_catalog runs verify_trust_catalog over the cached pair, and refresh_trust_catalog
 * runs it over a fresh download. refresh_trust_catalog falls back to the cache when either step
 * fails and writes the cache only after a download verifies. trust_verdict_for_pack and
 * latest_catalog_builds then read the verified catalog, matching digests without regard to letter
 * case.
 */
#include "core/trust/catalog.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "core/records/build_number.hpp"
#include "core/trust/catalog_cache.hpp"
#include "core/trust/catalog_data.hpp"
#include "core/trust/catalog_reader.hpp"
#include "core/trust/signature.hpp"

namespace kdx {

namespace {

constexpr std::string_view kCatalogPath = "/trust/catalog.json";
constexpr std::string_view kSignaturePath = "/trust/catalog.json.sig";

// Exactly 64 ASCII hexadecimal digits, in either letter case.
bool is_digest_text(std::string_view text) {
  // 64 hex digits is the text length of a 32-byte SHA-256; any other length or any non-hex
  // character fails.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Equal length first, then a case-insensitive compare, so an upper-case digest matches its
// lower-case spelling.
bool same_digest(std::string_view a, std::string_view b) { return a.size() == b.size() && eq_ignore_ascii_case(a, b); }

// Returns the first failure: the schema must equal kTrustCatalogSchema exactly, then every
// approved sha256 and every revoked digest must be digest text. Empty approved or revoked lists
// pass.
CoreResult<void> check_catalog_rules(const TrustCatalog& catalog) {
  if (catalog.schema != kTrustCatalogSchema) {
    return tl::unexpected(CoreError::invalid_manifest(
        fmt::format("unsupported trust catalog schema '{}' (expected '{}')", cut_for_message(catalog.schema),
                    kTrustCatalogSchema)));
  }
  for (const auto& entry : catalog.approved) {
    if (!is_digest_text(entry.sha256)) {
      return tl::unexpected(CoreError::invalid_manifest(
          fmt::format("invalid sha256 '{}' in trust catalog entry '{}'", cut_for_message(entry.sha256),
                      cut_for_message(entry.stage_id))));
    }
  }
  for (const auto& digest : catalog.revoked_sha256) {
    if (!is_digest_text(digest)) {
      return tl::unexpected(
          CoreError::invalid_manifest(
              fmt::format("invalid sha256 '{}' in trust catalog revoked_sha256", cut_for_message(digest))));
    }
  }
  return {};
}

}  // namespace

bool TrustCatalog::is_revoked(std::string_view digest) const {
  return std::any_of(revoked_sha256.begin(), revoked_sha256.end(),
                     [&](const std::string& revoked) { return same_digest(revoked, digest); });
}

const TrustCatalogEntry* TrustCatalog::find_approved(std::string_view digest) const {
  auto found = std::find_if(approved.begin(), approved.end(),
                            [&](const TrustCatalogEntry& entry) { return same_digest(entry.sha256, digest); });
  return found == approved.end() ? nullptr : &*found;
}

// Size limits come first, and the signature is checked over the raw bytes before any parsing, so
// unsigned bytes never reach the JSON reader. A catalog of exactly 1048576 bytes passes; one byte
// more fails.
CoreResult<TrustCatalog> verify_trust_catalog(std::span<const std::uint8_t> catalog_bytes,
                                              std::span<const std::uint8_t> signature_bytes,
                                              std::span<const std::string> official_keys) {
  if (catalog_bytes.size() > kTrustCatalogMaxBytes) {
    return tl::unexpected(
        CoreError::size_limit(std::string(kTrustCatalogFile), catalog_bytes.size(), kTrustCatalogMaxBytes));
  }
  if (signature_bytes.size() > kTrustCatalogSignatureMaxBytes) {
    return tl::unexpected(CoreError::signature_tampered("catalog.json.sig exceeds maximum allowed size"));
  }
  auto status = KDX_TRY(verify_signature_file(catalog_bytes, signature_bytes, official_keys));
  // A valid signature by a key outside official_keys comes back as another status and is refused
  // here.
  if (!std::holds_alternative<OfficialVerified>(status)) {
    return tl::unexpected(
        CoreError::signature_tampered("catalog.json.sig is not signed by an official Brightpine public key"));
  }
  auto catalog = KDX_TRY(parse_trust_catalog(catalog_bytes).map_error(to_core_error));
  KDX_TRY(check_catalog_rules(catalog));
  return catalog;
}

TrustSource official_trust_source() {
  auto keys = trusted_public_keys();
  return TrustSource{std::string(maker_host()), HttpsOptions{}, {keys.begin(), keys.end()}};
}

std::optional<TrustCatalog> load_trust_catalog(const std::filesystem::path& trust_folder) {
  return load_trust_catalog(trust_folder, trusted_public_keys());
}

std::optional<TrustCatalog> load_trust_catalog(const std::filesystem::path& trust_folder,
                                               std::span<const std::string> official_keys) {
  // Every failure, whether a missing pair or a failed verification, collapses to nullopt; the
  // error detail is dropped.
  auto pair = read_catalog_pair(trust_folder);
  if (!pair) return std::nullopt;
  auto catalog = verify_trust_catalog(pair->catalog, pair->signature, official_keys);
  if (!catalog) return std::nullopt;
  return std::move(*catalog);
}

std::optional<TrustCatalog> refresh_trust_catalog(const std::filesystem::path& trust_folder) {
  return refresh_trust_catalog(trust_folder, official_trust_source());
}

std::optional<TrustCatalog> refresh_trust_catalog(const std::filesystem::path& trust_folder, const TrustSource& source) {
  // Both requests are made, whatever the first one gives.
  auto catalog_bytes = https_get(source.host, kCatalogPath, kTrustCatalogMaxBytes, source.https);
  auto signature_bytes = https_get(source.host, kSignaturePath, kTrustCatalogSignatureMaxBytes, source.https);
  // A failed download of either file falls back to the cached pair, checked with the same keys.
  if (!catalog_bytes || !signature_bytes) return load_trust_catalog(trust_folder, source.official_keys);
  auto catalog = verify_trust_catalog(*catalog_bytes, *signature_bytes, source.official_keys);
  if (!catalog) return load_trust_catalog(trust_folder, source.official_keys);
  // A cache that cannot be written still leaves this start with the verified download.
  replace_catalog_pair(trust_folder, *catalog_bytes, *signature_bytes);
  return std::move(*catalog);
}

CoreResult<SignatureStatus> trust_verdict_for_pack(const TrustCatalog& catalog, std::string_view pack_digest,
                                                   SignatureStatus status) {
  // For example, a digest listed both as approved and as revoked gives PackRevoked, not
  // CatalogVerified.
  if (catalog.is_revoked(pack_digest)) {
    return tl::unexpected(CoreError::pack_revoked(
        fmt::format("pack SHA-256 {} is revoked in official TrustCatalog ({})", pack_digest, catalog.updated_utc)));
  }
  // An official signature is returned unchanged even when the digest is also approved, so it is
  // never replaced by CatalogVerified.
  if (std::holds_alternative<OfficialVerified>(status)) return status;
  if (const auto* entry = catalog.find_approved(pack_digest)) {
    // The verdict carries the entry's title and maker and the catalog's updated_utc.
    return CatalogVerified{entry->title, entry->maker, catalog.updated_utc};
  }
  return status;
}

std::map<std::string, LatestCatalogBuild> latest_catalog_builds(const TrustCatalog& catalog) {
  // Kept points into catalog.approved, so the catalog must outlive this loop; strings are copied
  // only once the winners are known.
  struct Kept {
    BuildNumber build;
    const TrustCatalogEntry* entry;
  };
  std::map<std::string, Kept> kept;
  for (const auto& entry : catalog.approved) {
    // The version is trimmed before parsing. An entry whose version does not parse is skipped, and
    // a stage with no parseable version is left out of the result.
    auto build = parse_build_number(trim_white_space(entry.version));
    if (!build) continue;
    auto [slot, inserted] = kept.try_emplace(entry.stage_id, Kept{*build, &entry});
    // Only a strictly greater build replaces the kept one: if two entries for a stage have equal
    // builds, the earlier one in approved stays.
    if (!inserted && *build > slot->second.build) slot->second = Kept{*build, &entry};
  }
  std::map<std::string, LatestCatalogBuild> latest;
  for (const auto& [stage_id, pick] : kept) {
    // The stored version is the trimmed text, so white space around it in the catalog does not
    // reach the result.
    latest.emplace(stage_id, LatestCatalogBuild{std::string(trim_white_space(pick.entry->version)),
                                                pick.entry->display_label, pick.entry->page_url});
  }
  return latest;
}

}  // namespace kdx
