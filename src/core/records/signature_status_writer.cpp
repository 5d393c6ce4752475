/*
 * Writes a SignatureStatus as one object: the kind tag from signature_status_kind comes first,
 * then a MemberWriter visit adds the chosen alternative's members before the object is closed.
 */
#include "core/json/writer.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {
namespace {

// A visitor holding the writer: the two signer alternatives share signer_members, and Unsigned
// adds nothing, so its object holds only the kind.
struct MemberWriter {
  JsonWriter& w;
  void operator()(const OfficialVerified& s) const { signer_members(s.signer, s.key_fingerprint); }
  void operator()(const CommunitySigned& s) const { signer_members(s.signer, s.key_fingerprint); }
  void operator()(const CatalogVerified& s) const {
    write_json_field_str(w, "title", s.title);
    write_json_field_str(w, "maker", s.maker);
    write_json_field_str(w, "catalog_updated_utc", s.catalog_updated_utc);
  }
  void operator()(const Unsigned&) const {}
  void signer_members(const std::string& signer, const std::string& fingerprint) const {
    write_json_field_str(w, "signer", signer);
    write_json_field_str(w, "key_fingerprint", fingerprint);
  }
};

}  // namespace

void serialize_signature_status(JsonWriter& w, const SignatureStatus& status) {
  w.begin_object();
  write_json_field_static_str(w, "kind", signature_status_kind(status));
  std::visit(MemberWriter{w}, status);
  json_pretty_end_object(w);
}

void write_json_field_signature_status(JsonWriter& w, std::string_view key, const SignatureStatus& status) {
  w.key(key);
  serialize_signature_status(w, status);
}

}  // namespace kdx
