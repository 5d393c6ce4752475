/*
 * Writes fixture trust catalogs: compact JSON built by string concatenation, plus a signature
 * record over exactly the written text.
 */
#include "support/trust_catalog_files.hpp"

#include "support/files.hpp"

namespace kdx::test {

std::string trust_catalog_text(const std::string& approved_sha256, const std::string& revoked_sha256) {
  // The digests are spliced in unescaped, so they must be plain hex.
  std::string entry = R"({"stage_id":"s","rally_id":"r","version":"b1-20260101-1200","sha256":")" + approved_sha256 +
                      R"(","title":"Col","maker":"Stage Works"})";
  return R"({"schema":"kdx_trust_catalog/1","updated_utc":"2026-03-01T10:00:00Z","approved":[)" + entry +
         R"(],"revoked_sha256":[")" + revoked_sha256 + "\"]}";
}

void write_trust_catalog(const std::filesystem::path& trust_folder, const TestKey& key, const std::string& catalog) {
  write_text_file(trust_folder / "catalog.json", catalog);
  // The record is made over the very string written to catalog.json.
  write_text_file(trust_folder / "catalog.json.sig", signature_record(key, catalog, "Brightpine"));
}

}  // namespace kdx::test
