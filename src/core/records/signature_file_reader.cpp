/*
 * Reads a SignatureFile by binding its five members to read_record. It parses a whole signature
 * document by handing read_json_document a visitor that fills a fresh record.
 */
#include "core/json/reader.hpp"
#include "core/records/signature_file.hpp"

namespace kdx {

JsonStatus read_json_value(JsonReader& r, SignatureFile& s) {
  return r.read_record("struct SignatureFile", {
                                                   json_field("format_version", JsonPresence::Required, s.format_version),
                                                   json_field("algorithm", JsonPresence::Required, s.algorithm),
                                                   json_field("signer", JsonPresence::Required, s.signer),
                                                   json_field("public_key", JsonPresence::Required, s.public_key),
                                                   json_field("signature", JsonPresence::Required, s.signature),
                                               });
}

JsonResult<SignatureFile> parse_signature_file(std::span<const std::uint8_t> bytes) {
  // The record is returned only when every member has been read; on failure the partly filled
  // record is dropped.
  return read_json_document<SignatureFile>(bytes, [](JsonReader& r) -> JsonResult<SignatureFile> {
    SignatureFile record;
    KDX_TRY(read_json_value(r, record));
    return record;
  });
}

}  // namespace kdx
