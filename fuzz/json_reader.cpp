// Reads arbitrary bytes as one buffered JSON value and as a record with members of every kind.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/reader.hpp"

namespace kdx {
namespace {

// The accepted values of the "kind" tag, in the order whose index read_status checks: index 2 is
// read as a unit variant with no members, and the other two need a signer.
constexpr std::array<std::string_view, 3> kKinds = {"official", "community", "unsigned"};

// Element type of Record::rows: "row" must be present, while "note" may be left out and then stays
// empty.
struct Nested {
  std::string row;
  std::optional<std::string> note;
};

JsonStatus read_json_value(JsonReader& r, Nested& out) {
  return r.read_record("struct Nested", {json_field("row", JsonPresence::Required, out.row),
                                         json_field("note", JsonPresence::Optional, out.note)});
}

// A record with a member of every kind the reader handles: integers, a float array, optional
// numbers and flags, a string map, nested records, an enum kept as an index and a tagged variant's
// string.
struct Record {
  std::uint32_t version = 0;
  std::uint64_t size = 0;
  std::vector<float> sectors;
  std::optional<double> lat;
  std::optional<bool> flag;
  std::map<std::string, std::string> art;
  std::vector<Nested> rows;
  std::size_t channel = 0;
  std::string signer;
};

// The tag is read first, and the remaining members are then read by a second reader over
// tagged.rest, so the tag never counts as an unknown member of the variant. A failed tag returns
// at once through KDX_TRY.
JsonStatus read_status(JsonReader& r, Record& out) {
  auto tagged = KDX_TRY(r.read_tagged("internally tagged enum Status", "kind", kKinds));
  JsonReader rest(tagged.rest);
  if (tagged.variant == 2) return rest.read_record("unit variant", {});
  return rest.read_record("struct variant Status", {json_field("signer", JsonPresence::Required, out.signer)});
}

// Covers all three presence modes: a missing "version" fails the record, while Defaulted and
// Optional members may be absent and then keep the initial values in out. "channel" and "status"
// use their own callbacks instead of json_field.
JsonResult<Record> read_record(JsonReader& r) {
  Record out;
  KDX_TRY(r.read_record("struct Record",
                        {
                            json_field("version", JsonPresence::Required, out.version),
                            json_field("size", JsonPresence::Defaulted, out.size),
                            json_field("sectors", JsonPresence::Defaulted, out.sectors),
                            json_field("lat", JsonPresence::Optional, out.lat),
                            json_field("flag", JsonPresence::Optional, out.flag),
                            json_field("art", JsonPresence::Defaulted, out.art),
                            json_field("rows", JsonPresence::Defaulted, out.rows),
                            {"channel", JsonPresence::Defaulted,
                             [&](JsonReader& in) -> JsonStatus {
                               // The matched name is stored as its position in the list, so
                               // "release" gives 0 and "draft" gives 1.
                               out.channel = KDX_TRY(in.read_enum({"release", "draft"}));
                               return {};
                             }},
                            {"status", JsonPresence::Optional, [&](JsonReader& in) { return read_status(in, out); }},
                        }));
  return out;
}

}  // namespace
}  // namespace kdx

// Checks two properties on the same bytes. A value that reads must survive a compact write and
// reread. A record that fails must say where it failed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = kdx::read_json_document<kdx::JsonValue>(bytes, [](kdx::JsonReader& r) { return r.read_value(); });
  if (value) {
    // A buffered value written compactly reads back equal.
    auto again = kdx::read_json_document<kdx::JsonValue>(value->to_json(),
                                                         [](kdx::JsonReader& r) { return r.read_value(); });
    // Equality is compared on the buffered values, not on the text, so differences in spacing or
    // escapes between input and output do not matter.
    if (!again || !(*again == *value)) std::abort();
  } else if (value.error().message().empty()) {
    // A refusal with an empty message counts as a failure of the reader.
    std::abort();
  }
  auto record = kdx::read_json_document<kdx::Record>(bytes, kdx::read_record);
  // The record pass is only checked for an error position, because a valid JSON value can still be
  // refused as a Record.
  if (!record && !record.error().position) std::abort();
  return 0;
}
