#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json/error.hpp"

namespace kdx {

class JsonReader;
class JsonWriter;

// Signed by one of the official keys.
struct OfficialVerified {
  std::string signer;           // as stored in the signature record, untrimmed
  std::string key_fingerprint;  // lower-case SHA-256 hex of the 32 key bytes
  bool operator==(const OfficialVerified&) const = default;
};

// Approved by the official trust catalog.
struct CatalogVerified {
  std::string title;
  std::string maker;
  std::string catalog_updated_utc;
  bool operator==(const CatalogVerified&) const = default;
};

// A valid signature by a key that is not official.
struct CommunitySigned {
  std::string signer;
  std::string key_fingerprint;
  bool operator==(const CommunitySigned&) const = default;
};

// No signature.sig in the pack.
struct Unsigned {
  bool operator==(const Unsigned&) const = default;
};

// The trust verdict on a pack, stored tagged by "kind".
using SignatureStatus = std::variant<OfficialVerified, CatalogVerified, CommunitySigned, Unsigned>;

// The "kind" tag: "official_verified", "catalog_verified", "community_signed", "unsigned".
std::string_view signature_status_kind(const SignatureStatus& status);

// OfficialVerified and CatalogVerified count as verified; the other two do not.
bool signature_status_is_verified(const SignatureStatus& status);

// Reading a stored status: an object tagged by "kind" (the tag anywhere among the members; the
// variant's members all required, others ignored) or an array whose first element is the tag.
JsonStatus read_json_value(JsonReader& r, SignatureStatus& out);
JsonResult<SignatureStatus> deserialize_signature_status(JsonReader& r);

// Writing: "kind" first, then the variant's members in order.
void serialize_signature_status(JsonWriter& w, const SignatureStatus& status);
void write_json_field_signature_status(JsonWriter& w, std::string_view key, const SignatureStatus& status);

}  // namespace kdx
