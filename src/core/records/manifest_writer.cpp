/*
 * Writes a stage manifest and its parts as JSON objects, members in declaration order. The build
 * number goes out in its canonical text form, the one parse_build_number reads back. Each
 * write_json_field_ helper writes its key before the value, so it belongs inside an enclosing
 * object.
 */
#include "core/json/writer.hpp"
#include "core/records/manifest.hpp"

namespace kdx {

void serialize_build_number(JsonWriter& w, const BuildNumber& build) { w.write_string(format_build_number(build)); }

void write_json_field_build_number(JsonWriter& w, std::string_view key, const BuildNumber& build) {
  w.key(key);
  serialize_build_number(w, build);
}

void serialize_manifest_file_entry(JsonWriter& w, const ManifestFileEntry& entry) {
  w.begin_object();
  write_json_field_str(w, "path", entry.path);
  write_json_field_u64(w, "size", entry.size);
  write_json_field_str(w, "sha256", entry.sha256);
  json_pretty_end_object(w);
}

void write_json_field_manifest_files(JsonWriter& w, std::string_view key, std::span<const ManifestFileEntry> files) {
  w.key(key);
  w.begin_array();
  // Files are written in vector order, neither sorted nor deduplicated.
  for (const auto& entry : files) serialize_manifest_file_entry(w, entry);
  w.end_array();
}

void serialize_stage_manifest(JsonWriter& w, const StageManifest& m) {
  w.begin_object();
  write_json_field_u32(w, "format_version", m.format_version);
  write_json_field_str(w, "stage_id", m.stage_id);
  write_json_field_str(w, "rally_id", m.rally_id);
  write_json_field_str(w, "stage_name", m.stage_name);
  write_json_field_str(w, "rally_name", m.rally_name);
  write_json_field_build_number(w, "build_number", m.build_number);
  write_json_field_str(w, "build_id", m.build_id);
  // Unlike write_json_field_opt_approval, which writes null for an absent value, these guards drop
  // the key altogether, and the _opt_ helpers here only ever receive a present value.
  if (m.display_label) write_json_field_opt_str(w, "display_label", m.display_label);
  write_json_field_str(w, "kdx_version", m.kdx_version);
  write_json_field_str(w, "game_build_id", m.game_build_id);
  write_json_field_str(w, "maker_name", m.maker_name);
  if (m.maker_url) write_json_field_opt_str(w, "maker_url", m.maker_url);
  if (m.summary) write_json_field_opt_str(w, "summary", m.summary);
  if (m.legacy_replaces) write_json_field_opt_string_list(w, "legacy_replaces", m.legacy_replaces);
  write_json_field_manifest_files(w, "files", m.files);
  json_pretty_end_object(w);
}

void write_json_field_manifest(JsonWriter& w, std::string_view key, const StageManifest& manifest) {
  w.key(key);
  serialize_stage_manifest(w, manifest);
}

}  // namespace kdx
