#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/build_number.hpp"

namespace kdx {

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

}  // namespace kdx
