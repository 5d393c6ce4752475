#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdx {

// A JSON value kept whole, for readers that must look ahead (a tag that may stand anywhere in its
// object). Built only by JsonReader::read_value, so its depth is bounded by the reader's nesting
// limit and its size by the input. Objects keep every member in document order, repeated names
// included, so a later record read can still report duplicates.
struct JsonValue {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string text;               // String
  std::vector<JsonValue> items;   // Array elements, or Object member values
  std::vector<std::string> keys;  // Object member names, one per item

  // The value of the first member called `key` of an object, or nullptr.
  const JsonValue* find(std::string_view key) const;

  // What the reader's "invalid type" message names for this value ("integer `5`", "map", ...).
  std::string unexpected() const;

  // Compact JSON text that reads back to an equal value (numbers keep their kind).
  std::string to_json() const;

  bool operator==(const JsonValue&) const = default;
};

}  // namespace kdx
