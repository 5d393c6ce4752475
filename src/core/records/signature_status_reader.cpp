/*
 * Reads a stored SignatureStatus. read_tagged finds the "kind" tag among kKinds and buffers the
 * remaining members. read_variant then picks the alternative by tag index and reads those members
 * from the buffer with a separate JsonReader.
 */
#include <array>

#include "core/json/reader.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {
namespace {

// The order must match both the variant's alternatives and the case numbers in read_variant, since
// the tag's index selects the alternative.
constexpr std::array<std::string_view, 4> kKinds = {"official_verified", "catalog_verified", "community_signed",
                                                    "unsigned"};

// The members of a signer variant, from the object or array buffered after the tag.
template <typename Variant>
JsonResult<SignatureStatus> read_signer_variant(JsonReader& r, std::string_view expected) {
  Variant v;
  KDX_TRY(r.read_record(expected, {
                                      json_field("signer", JsonPresence::Required, v.signer),
                                      json_field("key_fingerprint", JsonPresence::Required, v.key_fingerprint),
                                  }));
  return v;
}

JsonResult<SignatureStatus> read_catalog_verified(JsonReader& r) {
  CatalogVerified v;
  KDX_TRY(r.read_record("struct variant SignatureStatus::CatalogVerified",
                        {
                            json_field("title", JsonPresence::Required, v.title),
                            json_field("maker", JsonPresence::Required, v.maker),
                            json_field("catalog_updated_utc", JsonPresence::Required, v.catalog_updated_utc),
                        }));
  return v;
}

// Unsigned has no members: an object form ignores whatever else it holds, an array form may
// hold nothing after the tag.
JsonResult<SignatureStatus> read_unsigned_variant(JsonReader& r) {
  KDX_TRY(r.read_record("struct variant SignatureStatus::Unsigned", {}));
  return Unsigned{};
}

// Indices 0 to 2 follow kKinds; every index past 2 lands in default and reads as Unsigned.
JsonResult<SignatureStatus> read_variant(JsonReader& r, std::size_t kind) {
  switch (kind) {
    case 0: return read_signer_variant<OfficialVerified>(r, "struct variant SignatureStatus::OfficialVerified");
    case 1: return read_catalog_verified(r);
    case 2: return read_signer_variant<CommunitySigned>(r, "struct variant SignatureStatus::CommunitySigned");
    default: return read_unsigned_variant(r);
  }
}

}  // namespace

JsonResult<SignatureStatus> deserialize_signature_status(JsonReader& r) {
  auto tagged = KDX_TRY(r.read_tagged("internally tagged enum SignatureStatus", "kind", kKinds));
  // members reads only the buffered rest, so its errors are passed through r.locate before
  // leaving, to report them against the outer reader.
  JsonReader members(tagged.rest);
  auto status = read_variant(members, tagged.variant);
  if (!status) return tl::unexpected(r.locate(std::move(status).error()));
  return status;
}

JsonStatus read_json_value(JsonReader& r, SignatureStatus& out) {
  // out is assigned only on success; a failed read leaves the previous status in place.
  out = KDX_TRY(deserialize_signature_status(r));
  return {};
}

}  // namespace kdx
