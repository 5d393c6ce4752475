#pragma once

// The pull reader of every JSON record, with the system's reading rules and error texts.
//
// Usage (a record reader declares its members once; the table does the rest):
//
//   JsonResult<TrackCard> read_track_card(JsonReader& r) {
//     TrackCard t;
//     KDX_TRY(r.read_record("struct TrackCard", {
//         json_field("row_name", JsonPresence::Required, t.row_name),
//         json_field("map_texture_row", JsonPresence::Optional, t.map_texture_row),  // std::optional
//         json_field("template_row", JsonPresence::Defaulted, t.template_row),        // keeps its default
//         {"surface", JsonPresence::Optional, [&](JsonReader& r) { return read_surface(r, t.surface); }},
//     }));
//     return t;
//   }
//   // Whole document (one value, then only white space):
//   auto card = read_json_document<TrackCard>(bytes, read_track_card);
//   if (!card) return tl::unexpected(to_core_error(card.error()));
//
// read_record handles the object form in any order (unknown keys skipped at any depth without
// recursion, "duplicate field `x`", the first missing Required member in declaration order as
// "missing field `x`" at the closing brace) and the array form (members in declaration order;
// Defaulted and Optional members may be missing at the end, a Required or Nullable one fails with
// "invalid length N, expected struct X with K elements", N its position; extra elements fail with
// "trailing characters"). A record whose members are all Required or Nullable thus reports the
// number of values its short array holds.
//
// json_field(name, presence, dest) reads with read_json_value(reader, dest), overloaded below for
// std::string, bool, std::uint32_t, std::uint64_t, float, double, std::filesystem::path, ordered
// maps of texts (a repeated key keeps the later value), std::optional<T> (null or missing: absent)
// and std::vector<T>; add an overload `JsonStatus read_json_value(JsonReader&, YourType&)` in
// namespace kdx to make a record or enumeration usable as a member, list element or optional.
// Enumerations: r.read_enum({"tarmac", "gravel", "snow"}) gives the index (a string, or an object
// whose only member is the text with the value null).
//
// Floats: a 32-bit member is read as the nearest 32-bit value; a number beyond the 32-bit range
// reads as an infinity (check std::isfinite to refuse it). A number beyond the 64-bit range fails
// with "number out of range".
//
// Look-ahead: r.read_value() buffers one value whole (JsonValue); JsonReader(buffered) reads it
// again with the same operations. Errors from a reader over a buffered value carry no position;
// read_record fills in the position of the record that holds the buffered value.
// r.read_tagged(...) reads an object tagged by a member such as "kind".
//
// Errors: JsonError{text, position}; message() is "text at line L column C";
// to_core_error(error) gives CoreError::Json.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/try.hpp"
#include "core/json/error.hpp"
#include "core/json/value.hpp"

namespace kdx {

class JsonReader;

// How a record member behaves when it is missing from its object.
enum class JsonPresence {
  Required,   // missing: "missing field `name`"
  Defaulted,  // missing: the destination keeps the default it was given
  Optional,   // missing: absent (its reader turns null into absent too)
  Nullable,   // as Optional in the object form, but the array form must still hold its place (null for absent)
};

struct JsonField {
  std::string_view name;
  JsonPresence presence = JsonPresence::Required;
  std::function<JsonStatus(JsonReader&)> read;  // reads the member's value at hand
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view bytes);
  explicit JsonReader(std::span<const std::uint8_t> bytes);
  // Reads a buffered value again; errors carry no position (the caller's record supplies it).
  explicit JsonReader(const JsonValue& buffered);
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Typed reads of the value at hand. Expected names in messages: "a string", "a boolean", "u32",
  // "u64", "f32", "f64".
  JsonResult<std::string> read_string();
  JsonResult<bool> read_bool();
  JsonResult<std::uint32_t> read_u32();
  JsonResult<std::uint64_t> read_u64();
  JsonResult<float> read_f32();
  JsonResult<double> read_f64();

  // When the value at hand is null, consumes it and gives true; otherwise reads nothing.
  JsonResult<bool> read_null();

  // An enumeration value: a string equal to one of `texts`, or an object whose only member is
  // such a string with the value null. Gives the index in `texts`.
  JsonResult<std::size_t> read_enum(std::span<const std::string_view> texts);
  JsonResult<std::size_t> read_enum(std::initializer_list<std::string_view> texts) {
    return read_enum(std::span<const std::string_view>(texts.begin(), texts.size()));
  }

  // A JSON array, each element read by `element` in order. `expected` names the list in the
  // invalid-type message ("a sequence").
  JsonStatus read_array(std::string_view expected, const std::function<JsonStatus(JsonReader&)>& element);

  // A JSON object read as a map: `entry` reads the value of each member, given its name.
  JsonStatus read_map(std::string_view expected, const std::function<JsonStatus(JsonReader&, std::string)>& entry);

  // A record (see the top of this file). `expected` is "struct Name".
  JsonStatus read_record(std::string_view expected, std::span<const JsonField> fields);
  JsonStatus read_record(std::string_view expected, std::initializer_list<JsonField> fields) {
    return read_record(expected, std::span<const JsonField>(fields.begin(), fields.size()));
  }

  // One whole value, buffered.
  JsonResult<JsonValue> read_value();

  // An object tagged by the member `tag` (which may stand anywhere among its members), or the
  // array form whose first element is the tag. Gives the index of the tag's text in `variants`
  // and the other members (an Object) or the elements after the tag (an Array), buffered for
  // JsonReader(rest). Errors: "invalid type: ..., expected {expected}" for other values,
  // "duplicate field `tag`", "missing field `tag`", "unknown variant `x`, expected ...".
  struct Tagged {
    std::size_t variant = 0;
    JsonValue rest;
  };
  JsonResult<Tagged> read_tagged(std::string_view expected, std::string_view tag,
                                 std::span<const std::string_view> variants);

  // Passes over one value of any depth without recursion and without the nesting limit.
  JsonStatus skip_value();

  // After the document's value: only white space may follow ("trailing characters").
  JsonStatus finish();

  // Skips white space and gives the next byte without consuming it (nullopt at the end).
  std::optional<char> peek();

  // Gives an error without a position the position where reading stands now.
  JsonError locate(JsonError error) const;
  // An error with the given text at the current position, for texts a record reader produces
  // about a value it has just read (e.g. a build number that does not parse).
  JsonError error_here(std::string text) const;

 private:
  struct Number;

  template <typename Body>
  JsonStatus within(char bracket, Body&& body);
  JsonStatus end_map();
  JsonStatus end_seq();
  JsonStatus read_colon();
  JsonResult<std::optional<std::string>> next_key(bool& first);
  JsonResult<bool> has_next_element(bool& first);
  JsonError invalid_type(std::string_view expected);
  JsonResult<std::string> read_string_as(std::string_view expected);
  JsonStatus read_tagged_object(std::string_view tag, std::span<const std::string_view> variants, Tagged& out);
  JsonStatus read_tagged_array(std::string_view tag, std::span<const std::string_view> variants, Tagged& out);

  JsonPosition position_of(std::size_t index) const;
  JsonError error_at(std::size_t index, std::string text) const;
  JsonError error(std::string text) const;
  JsonError peek_error(std::string text) const;
  JsonStatus parse_ident(std::string_view rest);
  JsonResult<Number> parse_number();
  JsonStatus scan_number(bool skipping);
  std::string_view plain_run();
  JsonResult<std::string> parse_string();
  JsonStatus skip_string();
  JsonStatus parse_escape(std::string* out);
  JsonResult<std::uint16_t> decode_hex_escape();
  JsonStatus parse_unicode_escape(std::string& out);
  JsonStatus check_trailing_elements(std::size_t consumed);
  JsonStatus read_record_object(std::span<const JsonField> fields);
  JsonStatus read_record_array(std::string_view expected, std::span<const JsonField> fields);
  JsonResult<std::size_t> read_identifier(std::span<const std::string_view> texts);
  JsonResult<std::size_t> read_enum_object(std::span<const std::string_view> texts);
  JsonResult<JsonValue> read_value_number();
  JsonResult<JsonValue> read_value_array();
  JsonResult<JsonValue> read_value_object();
  template <typename T>
  JsonResult<T> read_unsigned(std::string_view expected);
  template <typename F>
  JsonResult<F> read_float(std::string_view expected);

  std::string owned_;
  std::string_view in_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
  bool buffered_ = false;
};

// Reads a whole document: one value by `read`, then only white space.
template <typename T, typename F>
JsonResult<T> read_json_document(std::string_view bytes, F&& read) {
  JsonReader reader(bytes);
  JsonResult<T> value = read(reader);
  if (!value) return value;
  KDX_TRY(reader.finish());
  return value;
}

template <typename T, typename F>
JsonResult<T> read_json_document(std::span<const std::uint8_t> bytes, F&& read) {
  return read_json_document<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               std::forward<F>(read));
}

// Member readers by destination type (see the top of this file).
JsonStatus read_json_value(JsonReader& r, std::string& out);
JsonStatus read_json_value(JsonReader& r, bool& out);
JsonStatus read_json_value(JsonReader& r, std::uint32_t& out);
JsonStatus read_json_value(JsonReader& r, std::uint64_t& out);
JsonStatus read_json_value(JsonReader& r, float& out);
JsonStatus read_json_value(JsonReader& r, double& out);
JsonStatus read_json_value(JsonReader& r, std::filesystem::path& out);
JsonStatus read_json_value(JsonReader& r, std::map<std::string, std::string>& out);

template <typename T>
JsonStatus read_json_value(JsonReader& r, std::optional<T>& out) {
  if (KDX_TRY(r.read_null())) {
    out.reset();
    return {};
  }
  T value{};
  KDX_TRY(read_json_value(r, value));
  out = std::move(value);
  return {};
}

template <typename T>
JsonStatus read_json_value(JsonReader& r, std::vector<T>& out) {
  out.clear();
  return r.read_array("a sequence", [&out](JsonReader& element) -> JsonStatus {
    T value{};
    KDX_TRY(read_json_value(element, value));
    out.push_back(std::move(value));
    return {};
  });
}

template <typename T>
JsonField json_field(std::string_view name, JsonPresence presence, T& destination) {
  return {name, presence, [&destination](JsonReader& r) { return read_json_value(r, destination); }};
}

}  // namespace kdx
