#pragma once

// The pretty writer of every JSON record: two-space indentation, one member or element per line,
// no line break after the document's closing brace.
//
//   JsonWriter w;
//   w.begin_object();
//   write_json_field_str(w, "stage_id", record.stage_id);
//   w.key("files");            // a nested value: key, then the value
//   w.begin_array();
//   for (auto& f : files) { w.begin_object(); ...; json_pretty_end_object(w); }
//   w.end_array();
//   json_pretty_end_object(w);
//   std::string text = std::move(w).take();

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.hpp"

namespace kdx {

class JsonWriter {
 public:
  JsonWriter();

  // Objects and arrays are values: at the document's start, after key(), or as an array element.
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // Starts a member of the innermost open object; the member's value is written next.
  void key(std::string_view name);

  void write_string(std::string_view text);
  void write_u64(std::uint64_t value);
  void write_f32(float value);   // shortest 32-bit form; `null` when not finite
  void write_f64(double value);  // shortest 64-bit form; `null` when not finite
  void write_bool(bool value);
  void write_null();

  const std::string& text() const { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  struct Open {
    bool array = false;
    bool first = true;
  };
  void begin_line();
  void before_value();
  void close(char bracket);

  std::string out_;
  std::vector<Open> open_;
};

// The JSON string form of a text: quotes, escapes for the quote, the backslash and controls.
void append_json_string(std::string& out, std::string_view text);

// Member writers: each writes one member (key and value) into the innermost open object.
void write_json_field_str(JsonWriter& w, std::string_view key, std::string_view value);
void write_json_field_static_str(JsonWriter& w, std::string_view key, std::string_view value);
void write_json_field_opt_str(JsonWriter& w, std::string_view key, const std::optional<std::string>& value);
void write_json_field_u32(JsonWriter& w, std::string_view key, std::uint32_t value);
void write_json_field_u64(JsonWriter& w, std::string_view key, std::uint64_t value);
void write_json_field_f32(JsonWriter& w, std::string_view key, float value);
void write_json_field_f64(JsonWriter& w, std::string_view key, double value);
void write_json_field_bool(JsonWriter& w, std::string_view key, bool value);
// A path is written as its UTF-8 text; one that is not valid UTF-8 fails with
// "path contains invalid UTF-8 characters" before anything of the member is written.
JsonStatus write_json_field_path(JsonWriter& w, std::string_view key, const std::filesystem::path& value);
JsonStatus write_json_field_opt_path(JsonWriter& w, std::string_view key,
                                     const std::optional<std::filesystem::path>& value);
void write_json_string_list(JsonWriter& w, std::span<const std::string> values);
void write_json_field_string_list(JsonWriter& w, std::string_view key, std::span<const std::string> values);
void write_json_field_opt_string_list(JsonWriter& w, std::string_view key,
                                      const std::optional<std::vector<std::string>>& values);
// An ordered map of texts: keys in ascending byte order.
void write_json_field_sha256_map(JsonWriter& w, std::string_view key, const std::map<std::string, std::string>& map);
// Closes the object that a record writer opened.
void json_pretty_end_object(JsonWriter& w);

}  // namespace kdx
