/*
 * Reads the trust catalog JSON into a TrustCatalog through the shared JSON record reader.
 * parse_trust_catalog hands the bytes to read_json_document together with read_trust_catalog,
 * which reads the top-level record. The read_json_value overload here reads one TrustCatalogEntry
 * for the JSON reader.
 */
#include "core/trust/catalog_reader.hpp"

#include "core/json/reader.hpp"

namespace kdx {

// One approved entry. The two optional texts may be left off the end of the array form.
JsonStatus read_json_value(JsonReader& r, TrustCatalogEntry& entry) {
  // The order of this list is the order the members take in the array form, so an element's
  // position decides which member it fills.
  return r.read_record("struct TrustCatalogEntry",
                       {
                           json_field("stage_id", JsonPresence::Required, entry.stage_id),
                           json_field("rally_id", JsonPresence::Required, entry.rally_id),
                           json_field("version", JsonPresence::Required, entry.version),
                           json_field("sha256", JsonPresence::Required, entry.sha256),
                           json_field("title", JsonPresence::Required, entry.title),
                           json_field("maker", JsonPresence::Required, entry.maker),
                           json_field("display_label", JsonPresence::Optional, entry.display_label),
                           json_field("page_url", JsonPresence::Optional, entry.page_url),
                       });
}

namespace {

JsonResult<TrustCatalog> read_trust_catalog(JsonReader& r) {
  TrustCatalog catalog;
  // Defaulted lets approved and revoked_sha256 be left out of the document, while schema and
  // updated_utc must be present. KDX_TRY returns the reader's failure before any catalog is
  // returned.
  KDX_TRY(r.read_record("struct TrustCatalog",
                        {
                            json_field("schema", JsonPresence::Required, catalog.schema),
                            json_field("updated_utc", JsonPresence::Required, catalog.updated_utc),
                            json_field("approved", JsonPresence::Defaulted, catalog.approved),
                            json_field("revoked_sha256", JsonPresence::Defaulted, catalog.revoked_sha256),
                        }));
  return catalog;
}

}  // namespace

JsonResult<TrustCatalog> parse_trust_catalog(std::span<const std::uint8_t> bytes) {
  return read_json_document<TrustCatalog>(bytes, read_trust_catalog);
}

}  // namespace kdx
