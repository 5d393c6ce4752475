/*
 * Gives whole JSON values three services. find does a linear lookup over the keys vector, whose
 * entries run parallel to items. unexpected turns the value's kind into the phrase that error
 * messages use. to_json writes compact text through a recursive append_value, with no spaces or
 * line breaks; an object with member a holding [1] becomes {"a":[1]}.
 */
#include "core/json/value.hpp"

#include "core/json/float_text.hpp"
#include "core/json/unexpected.hpp"
#include "core/json/writer.hpp"

namespace kdx {

const JsonValue* JsonValue::find(std::string_view key) const {
  // The scan stops at the first match, so of repeated names only the earliest member is found. A
  // value whose keys vector is empty finds nothing.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

std::string JsonValue::unexpected() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return unexpected_bool(boolean);
    case Kind::Unsigned: return unexpected_integer(std::to_string(unsigned_value));
    // to_string keeps the sign, so -5 names itself as integer `-5`.
    case Kind::Signed: return unexpected_integer(std::to_string(signed_value));
    case Kind::Float: return unexpected_float(float_value);
    case Kind::String: return unexpected_string(text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only when kind holds none of the listed enumerators; the result is then an empty
  // string.
  return {};
}

namespace {

void append_value(std::string& out, const JsonValue& value) {
  using Kind = JsonValue::Kind;
  switch (value.kind) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += value.boolean ? "true" : "false"; break;
    case Kind::Unsigned: out += std::to_string(value.unsigned_value); break;
    case Kind::Signed: out += std::to_string(value.signed_value); break;
    // Uses the same float form as JsonWriter::write_f64.
    case Kind::Float: out += format_json_f64(value.float_value); break;
    case Kind::String: append_json_string(out, value.text); break;
    case Kind::Array:
    case Kind::Object: {
      // Arrays and objects share one loop. keys[i] is read only for objects, which relies on there
      // being one key for each item.
      const bool object = value.kind == Kind::Object;
      out += object ? '{' : '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        if (object) {
          append_json_string(out, value.keys[i]);
          out += ':';
        }
        // The recursion goes as deep as the value is nested.
        append_value(out, value.items[i]);
      }
      out += object ? '}' : ']';
      break;
    }
  }
}

}  // namespace

std::string JsonValue::to_json() const {
  std::string out;
  append_value(out, *this);
  return out;
}

}  // namespace kdx
