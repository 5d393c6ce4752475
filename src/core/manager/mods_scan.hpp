#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/manager/installed_record.hpp"
#include "core/records/manifest.hpp"

namespace kdx {

// One of the program's own stages found in ~mods.
struct ScannedStage {
  std::string rally_id;  // lower-cased
  std::string stage_id;  // lower-cased
  std::vector<std::filesystem::path> files;  // active .pak/.utoc/.ucas and the sidecar, in path order
  std::optional<StageManifest> sidecar_manifest;  // parsed from "<stem>.kdx.json", not validated
};

// One active container file of another author.
struct ForeignFile {
  std::filesystem::path path;
  std::string file_name;              // as listed
  std::optional<std::string> reason;  // why it competes with the merged menu registry
  bool is_registry = false;           // reason is present
};

// The files of another author that share one stem, kept when they matter: a registry, a known stage
// pack, or a pack with parked files.
struct ForeignPack {
  std::string stem;   // as first listed
  std::string label;
  std::vector<std::filesystem::path> files;  // active and parked, in path order
  std::optional<std::filesystem::path> utoc_path;
  std::optional<std::string> reason;  // the first reason met
  bool is_registry = false;
  bool parked = false;  // parked files and no active one
  bool is_version_2 = false;
};

// What lies in ~mods, sorted out. A snapshot: every caller scans again.
struct ModsScan {
  std::vector<ScannedStage> stages;                  // by (rally id, stage id)
  std::vector<std::filesystem::path> registry_files;   // the program's merged registry container
  std::vector<std::filesystem::path> legacy_files;     // legacy single-stage VI5 files
  std::vector<std::filesystem::path> acr_daily_files;  // the ACR Daily stage list
  std::vector<ForeignFile> foreign_files;            // by file name, byte order
  std::vector<ForeignPack> foreign_packs;            // by stem, ASCII case ignored
  std::vector<std::filesystem::path> leftover_files;   // leftovers of interrupted atomic writes
};

// Sorts out the regular files directly in `mods_dir`; never changes the folder. A missing folder is an
// empty scan; a listing error is CoreError::Io. Symbolic links are sorted by their names but never
// read through, so nothing outside ~mods is opened.
CoreResult<ModsScan> scan_mods_folder(const std::filesystem::path& mods_dir);

// The scan's legacy files that no installed record lists among its files (names compared as
// names_one_file compares them). A stage installed from a pack that ships under the legacy stem
// owns those names: they are that stage, not legacy files to migrate or back up.
std::vector<std::filesystem::path> unowned_legacy_files(const ModsScan& scan,
                                                        std::span<const InstalledStageRecord> records);

// `files` without those that name one file with a file of `written` (names_one_file): a file the
// install writes is replaced by its swap, and never also removed after it, however the two names
// differ in letter case in a folder that ignores it.
std::vector<std::filesystem::path> files_not_written(std::vector<std::filesystem::path> files,
                                                     std::span<const std::filesystem::path> written);

// The notice shown while ACR Daily files lie in ~mods.
std::optional<std::string> acr_daily_notice(const ModsScan& scan);

// The first of the menu DataTable names (DT_Tracks first) that occurs anywhere in the first
// 8 MiB of a file; none when the file cannot be opened or holds none.
std::optional<std::string> find_menu_table_references(const std::filesystem::path& path);

}  // namespace kdx
