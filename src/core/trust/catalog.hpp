#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records/signature_status.hpp"
#include "platform/https.hpp"

namespace kdx {

// One approved stage pack, identified by the SHA-256 of the whole pack file.
struct TrustCatalogEntry {
  std::string stage_id;
  std::string rally_id;
  std::string version;
  std::string sha256;
  std::string title;
  std::string maker;
  std::optional<std::string> display_label;
  std::optional<std::string> page_url;
  bool operator==(const TrustCatalogEntry&) const = default;
};

// The maker's signed list of approved and revoked packs ("catalog.json").
struct TrustCatalog {
  std::string schema;
  std::string updated_utc;
  std::vector<TrustCatalogEntry> approved;
  std::vector<std::string> revoked_sha256;

  // True when some revoked digest equals `digest` ignoring ASCII case.
  bool is_revoked(std::string_view digest) const;
  // The first approved entry whose digest equals `digest` ignoring ASCII case; null when none.
  const TrustCatalogEntry* find_approved(std::string_view digest) const;
  bool operator==(const TrustCatalog&) const = default;
};

// The newest approved build of one stage.
struct LatestCatalogBuild {
  std::string version;
  std::optional<std::string> display_label;
  std::optional<std::string> page_url;
  bool operator==(const LatestCatalogBuild&) const = default;
};

inline constexpr std::uint64_t kTrustCatalogMaxBytes = 1048576;
inline constexpr std::uint64_t kTrustCatalogSignatureMaxBytes = 4096;
inline constexpr std::string_view kTrustCatalogSchema = "kdx_trust_catalog/1";
inline constexpr std::string_view kTrustCatalogFile = "catalog.json";
inline constexpr std::string_view kTrustCatalogSignatureFile = "catalog.json.sig";

// Checks sizes, then the detached signature over the exact catalog bytes (it must be by one of
// `official_keys`), then reads and checks the catalog. No input or output.
CoreResult<TrustCatalog> verify_trust_catalog(std::span<const std::uint8_t> catalog_bytes,
                                              std::span<const std::uint8_t> signature_bytes,
                                              std::span<const std::string> official_keys);

// Where catalogs are fetched from and which keys are official. The program uses
// `official_trust_source()`; tests point it at a loopback server and their own keys.
struct TrustSource {
  std::string host;
  HttpsOptions https;
  std::vector<std::string> official_keys;
};
TrustSource official_trust_source();

// Reads and verifies the cached pair in `trust_folder`; none when a file is missing, unreadable,
// larger than its download limit, or when the pair does not verify.
std::optional<TrustCatalog> load_trust_catalog(const std::filesystem::path& trust_folder);
std::optional<TrustCatalog> load_trust_catalog(const std::filesystem::path& trust_folder,
                                               std::span<const std::string> official_keys);

// Downloads and verifies a new pair and replaces the cached pair with it; when the download or
// the verification fails, gives what load_trust_catalog gives and leaves the cache as it was.
std::optional<TrustCatalog> refresh_trust_catalog(const std::filesystem::path& trust_folder);
std::optional<TrustCatalog> refresh_trust_catalog(const std::filesystem::path& trust_folder, const TrustSource& source);

// A pack's trust verdict: a revoked digest blocks it (CoreError::PackRevoked) whatever its
// signature; an official signature stays; an approved digest gives CatalogVerified; else the
// status is kept.
CoreResult<SignatureStatus> trust_verdict_for_pack(const TrustCatalog& catalog, std::string_view pack_digest,
                                                   SignatureStatus status);

// The newest approved build per stage id, among entries whose version parses as a build number;
// the first entry wins a tie.
std::map<std::string, LatestCatalogBuild> latest_catalog_builds(const TrustCatalog& catalog);

}  // namespace kdx
