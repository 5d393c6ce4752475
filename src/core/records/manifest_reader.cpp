/*
 * Reads a stage manifest and its parts from JSON through the reader's record machinery. Each
 * read_json_value overload binds a record's members to their keys; the build number is read as a
 * JSON string and parsed with parse_build_number, so a malformed build number fails at that point
 * of the document. visit_stage_manifest and parse_stage_manifest wrap the StageManifest overload
 * for a single value or a whole document.
 */
#include "core/json/reader.hpp"
#include "core/records/manifest.hpp"

namespace kdx {

JsonStatus read_json_value(JsonReader& r, BuildNumber& out) {
  const std::string text = KDX_TRY(r.read_string());
  auto parsed = parse_build_number(text);
  // error_here turns the parse message into the reader's own error type, so a bad build number is
  // reported like any other reading failure.
  if (!parsed) return tl::unexpected(r.error_here(parsed.error().message()));
  // `out` is assigned only after a successful parse, so a failed read leaves it unchanged.
  out = *parsed;
  return {};
}

JsonResult<BuildNumber> deserialize_build_number(JsonReader& r) {
  BuildNumber build;
  KDX_TRY(read_json_value(r, build));
  return build;
}

JsonStatus read_json_value(JsonReader& r, ManifestFileEntry& e) {
  return r.read_record("struct ManifestFileEntry", {
                                                       json_field("path", JsonPresence::Required, e.path),
                                                       json_field("size", JsonPresence::Required, e.size),
                                                       json_field("sha256", JsonPresence::Required, e.sha256),
                                                   });
}

// The list follows the members' declaration order, the order the header gives for the array form;
// Nullable is used for exactly the four std::optional members and every other member is Required.
JsonStatus read_json_value(JsonReader& r, StageManifest& m) {
  return r.read_record("struct StageManifest",
                        {
                            json_field("format_version", JsonPresence::Required, m.format_version),
                            json_field("stage_id", JsonPresence::Required, m.stage_id),
                            json_field("rally_id", JsonPresence::Required, m.rally_id),
                            json_field("stage_name", JsonPresence::Required, m.stage_name),
                            json_field("rally_name", JsonPresence::Required, m.rally_name),
                            json_field("build_number", JsonPresence::Required, m.build_number),
                            json_field("build_id", JsonPresence::Required, m.build_id),
                            json_field("display_label", JsonPresence::Nullable, m.display_label),
                            json_field("kdx_version", JsonPresence::Required, m.kdx_version),
                            json_field("game_build_id", JsonPresence::Required, m.game_build_id),
                            json_field("maker_name", JsonPresence::Required, m.maker_name),
                            json_field("maker_url", JsonPresence::Nullable, m.maker_url),
                            json_field("summary", JsonPresence::Nullable, m.summary),
                            json_field("legacy_replaces", JsonPresence::Nullable, m.legacy_replaces),
                            json_field("files", JsonPresence::Required, m.files),
                        });
}

JsonResult<StageManifest> visit_stage_manifest(JsonReader& r) {
  StageManifest manifest;
  KDX_TRY(read_json_value(r, manifest));
  return manifest;
}

// The whole byte span must hold one manifest; read_json_document drives visit_stage_manifest over
// it.
JsonResult<StageManifest> parse_stage_manifest(std::span<const std::uint8_t> bytes) {
  return read_json_document<StageManifest>(bytes, visit_stage_manifest);
}

}  // namespace kdx
