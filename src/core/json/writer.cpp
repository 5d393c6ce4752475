/*
 * JsonWriter keeps its output text and a stack of Open frames, one for each open object or array.
 * Each frame records whether it is an array and whether nothing has been written inside it yet.
 * key() and every array element start a new line through begin_line, which adds the separating
 * comma and two spaces of indent per open frame. A value written after key() follows on the same
 * line after ": ". close puts the bracket on its own line only when the container had members, so
 * empty ones come out as {} and []. The free member writers pair key() with one value write, and
 * the path writers check UTF-8 before writing anything.
 */
#include "core/json/writer.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/json/float_text.hpp"

namespace kdx {

// The initial capacity saves the first few reallocations of a record.
JsonWriter::JsonWriter() { out_.reserve(128); }

void JsonWriter::begin_line() {
  // Requires an open container: it is called from key() and from array elements only.
  Open& open = open_.back();
  if (!open.first) out_ += ',';
  open.first = false;
  out_ += '\n';
  // The indent is counted with the current frame still on the stack, so the members of the
  // top-level object get two spaces.
  out_.append(2 * open_.size(), ' ');
}

void JsonWriter::before_value() {
  // Inside an object the value follows its key on the same line. At the top level the stack is
  // empty, so the document gets no leading line break.
  if (!open_.empty() && open_.back().array) begin_line();
}

void JsonWriter::close(char bracket) {
  // Read before the pop, because the frame is gone afterwards. For example, begin_object,
  // key("a"), write_u64(1), end_object yields {, a newline, two spaces, "a": 1, a newline, then }
  // at indent zero.
  const bool had_members = !open_.back().first;
  open_.pop_back();
  if (had_members) {
    out_ += '\n';
    out_.append(2 * open_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  // The new frame is an object with no members written yet.
  open_.push_back({false, true});
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  open_.push_back({true, true});
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  begin_line();
  append_json_string(out_, name);
  out_ += ": ";
}

void JsonWriter::write_string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::write_u64(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::write_f32(float value) {
  before_value();
  out_ += format_json_f32(value);
}

void JsonWriter::write_f64(double value) {
  before_value();
  out_ += format_json_f64(value);
}

void JsonWriter::write_bool(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::write_null() {
  before_value();
  out_ += "null";
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Works byte by byte, so multi-byte UTF-8 passes through unchanged; only the quote, the
  // backslash and bytes below 0x20 are altered.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void write_json_field_str(JsonWriter& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.write_string(value);
}

void write_json_field_static_str(JsonWriter& w, std::string_view key, std::string_view value) {
  write_json_field_str(w, key, value);
}

void write_json_field_opt_str(JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) w.write_string(*value);
  else w.write_null();
}

void write_json_field_u32(JsonWriter& w, std::string_view key, std::uint32_t value) {
  // The 32-bit value is widened, so it prints the same way as a u64.
  write_json_field_u64(w, key, value);
}

void write_json_field_u64(JsonWriter& w, std::string_view key, std::uint64_t value) {
  w.key(key);
  w.write_u64(value);
}

void write_json_field_f32(JsonWriter& w, std::string_view key, float value) {
  w.key(key);
  w.write_f32(value);
}

void write_json_field_f64(JsonWriter& w, std::string_view key, double value) {
  w.key(key);
  w.write_f64(value);
}

void write_json_field_bool(JsonWriter& w, std::string_view key, bool value) {
  w.key(key);
  w.write_bool(value);
}

namespace {

JsonResult<std::string> path_text(const std::filesystem::path& path) {
  std::string text = path_to_utf8(path);
  // The check comes before key() is called, so a failing path leaves the writer's output
  // untouched.
  if (!is_valid_utf8(text)) return tl::unexpected(JsonError{"path contains invalid UTF-8 characters", {}});
  return text;
}

}  // namespace

JsonStatus write_json_field_path(JsonWriter& w, std::string_view key, const std::filesystem::path& value) {
  auto text = path_text(value);
  if (!text) return tl::unexpected(text.error());
  write_json_field_str(w, key, *text);
  return {};
}

JsonStatus write_json_field_opt_path(JsonWriter& w, std::string_view key,
                                     const std::optional<std::filesystem::path>& value) {
  // A missing path becomes an explicit null member rather than an omitted one.
  if (value) return write_json_field_path(w, key, *value);
  w.key(key);
  w.write_null();
  return {};
}

void write_json_string_list(JsonWriter& w, std::span<const std::string> values) {
  w.begin_array();
  for (const auto& value : values) w.write_string(value);
  w.end_array();
}

void write_json_field_string_list(JsonWriter& w, std::string_view key, std::span<const std::string> values) {
  w.key(key);
  write_json_string_list(w, values);
}

void write_json_field_opt_string_list(JsonWriter& w, std::string_view key,
                                      const std::optional<std::vector<std::string>>& values) {
  // A missing list is written as null, unlike an empty list, which is written as [].
  if (values) return write_json_field_string_list(w, key, *values);
  w.key(key);
  w.write_null();
}

void write_json_field_sha256_map(JsonWriter& w, std::string_view key, const std::map<std::string, std::string>& map) {
  w.key(key);
  w.begin_object();
  // std::map iterates keys in ascending order, so the members come out sorted and repeat runs give
  // identical text.
  for (const auto& [name, digest] : map) write_json_field_str(w, name, digest);
  w.end_object();
}

void json_pretty_end_object(JsonWriter& w) { w.end_object(); }

}  // namespace kdx
