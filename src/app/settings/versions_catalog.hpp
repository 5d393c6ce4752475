#pragma once

// The versions catalog: the maker's list of the latest build of each stage, downloaded once per
// start, cached in the application data folder, and optionally supplied as a local file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/error.hpp"

namespace kdx {

struct StageVersionEntry {
  std::string latest_build;
  std::optional<std::string> label;
  std::optional<std::string> display_label;  // used when `label` is absent
  std::optional<std::string> page_url;       // the stage's web page
  bool operator==(const StageVersionEntry&) const = default;
};

struct VersionsCatalog {
  std::map<std::string, StageVersionEntry> stages;  // by stage id; a repeated id keeps the later entry
  bool operator==(const VersionsCatalog&) const = default;
};

// The limit of the download and of every catalog file read.
inline constexpr std::uint64_t kVersionsCatalogMaxBytes = 524288;

// Reads a whole catalog document. A missing or null "stages" is an empty catalog; any failure
// fails the whole catalog.
JsonResult<VersionsCatalog> parse_versions_catalog(std::string_view text);

// The catalog in the file at `path`; none when it cannot be read, is larger than the limit (it is
// never read past the limit) or does not parse.
std::optional<VersionsCatalog> load_versions_catalog_file(const std::filesystem::path& path);

// "versions.json" in the "trust" folder of the application data folder.
std::filesystem::path versions_cache_path();
std::filesystem::path versions_cache_path(const std::filesystem::path& data_dir);

}  // namespace kdx
