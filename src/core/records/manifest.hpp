#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.hpp"
#include "core/records/build_number.hpp"

namespace kdx {

class JsonReader;
class JsonWriter;

// One listed file of a pack: its archive path, declared size and lower-case SHA-256.
struct ManifestFileEntry {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
  bool operator==(const ManifestFileEntry&) const = default;
};

// The record of "manifest.json", the bytes a pack's signature covers. Reading checks only the
// shape; the value rules are the manifest validation's.
struct StageManifest {
  std::uint32_t format_version = 0;
  std::string stage_id;
  std::string rally_id;
  std::string stage_name;
  std::string rally_name;
  BuildNumber build_number;
  std::string build_id;
  std::optional<std::string> display_label;
  std::string kdx_version;
  std::string game_build_id;
  std::string maker_name;
  std::optional<std::string> maker_url;
  std::optional<std::string> summary;
  std::optional<std::vector<std::string>> legacy_replaces;
  std::vector<ManifestFileEntry> files;

  // The first 10 bytes of build_id (all of it when shorter), never cutting a UTF-8 character.
  std::string_view short_build_id() const;

  bool operator==(const StageManifest&) const = default;
};

// Reading. A record is an object (members in any order, unknown keys skipped) or an array of its
// values in declaration order; the build number is read from its text form, and a text that is no
// build number fails with the invalid-build-number message. No value is judged beyond its type.
JsonStatus read_json_value(JsonReader& r, BuildNumber& out);
JsonStatus read_json_value(JsonReader& r, ManifestFileEntry& out);
JsonStatus read_json_value(JsonReader& r, StageManifest& out);
JsonResult<BuildNumber> deserialize_build_number(JsonReader& r);
JsonResult<StageManifest> visit_stage_manifest(JsonReader& r);
// The bytes of "manifest.json": one manifest, then only white space.
JsonResult<StageManifest> parse_stage_manifest(std::span<const std::uint8_t> bytes);

// Writing. Absent optional members are left out, never written as null, so a written manifest
// reads back equal.
void serialize_build_number(JsonWriter& w, const BuildNumber& build);
void serialize_manifest_file_entry(JsonWriter& w, const ManifestFileEntry& entry);
void serialize_stage_manifest(JsonWriter& w, const StageManifest& manifest);
void write_json_field_build_number(JsonWriter& w, std::string_view key, const BuildNumber& build);
void write_json_field_manifest_files(JsonWriter& w, std::string_view key, std::span<const ManifestFileEntry> files);
void write_json_field_manifest(JsonWriter& w, std::string_view key, const StageManifest& manifest);

}  // namespace kdx
