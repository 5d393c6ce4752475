/*
 * Lists the regular files directly in ~mods and sorts each one, by name, into a ModsScan. The
 * groups are the program's own stages with their sidecar manifests, its registry container, legacy
 * and leftover files, a third-party stage list, and the containers of other authors. listed_file
 * turns each directory entry into a ListedFile, and ModsSorter::add routes it into per-stage and
 * per-stem maps. finish is called once after every add; it orders the results and moves them out.
 * Only sidecars are read and foreign .pak/.utoc files searched for menu table names, never through
 * a link. The helpers after it compare legacy and written files with installed records and build
 * the stage-list notice.
 */
#include "core/manager/mods_scan.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <utility>

#include "base/file.hpp"
#include "base/file_name_case.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/manager/metadata.hpp"
#include "core/manager/mods_names.hpp"

namespace kdx {

namespace {

constexpr std::string_view kParkedSuffix = ".kdx-off";
constexpr std::string_view kSidecarSuffix = ".kdx.json";
// A sidecar holds one stage manifest; the pack's own manifest.json has the same limit.
constexpr std::uint64_t kSidecarLimit = 256 * 1024;

// A regular file of the folder (or a link to one, which is sorted by name but never read through).
struct ListedFile {
  std::filesystem::path path;
  std::string name;   // as listed, converted lossily to UTF-8
  std::string lower;  // ASCII lower-cased
  bool linked = false;
};

// A container file split into its parts: "<stem>.<ext>" with an optional ".kdx-off" after it.
struct ContainerName {
  std::string stem;
  std::string lower_stem;
  std::string lower_ext;
  bool parked = false;
};

// Example: "Foo.PAK.kdx-off" is parked, and its base "Foo.PAK" gives extension "pak", stem "Foo"
// and lower stem "foo". A name that starts with its only dot, such as ".pak", has no stem and is
// not a container.
std::optional<ContainerName> container_name(const ListedFile& file) {
  ContainerName c;
  c.parked = file.lower.ends_with(kParkedSuffix);
  std::string_view base(file.name);
  if (c.parked) base.remove_suffix(kParkedSuffix.size());
  auto dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  c.lower_ext = ascii_lowercase(base.substr(dot + 1));
  if (c.lower_ext != "pak" && c.lower_ext != "utoc" && c.lower_ext != "ucas") return std::nullopt;
  c.stem = std::string(base.substr(0, dot));
  c.lower_stem = ascii_lowercase(c.stem);
  return c;
}

// The manifest of a sidecar file; none when it is a link, too large, unreadable or not a manifest.
std::optional<StageManifest> read_sidecar_manifest(const ListedFile& file) {
  // A link is never opened, so a sidecar never leads to a file outside ~mods.
  if (file.linked) return std::nullopt;
  auto text = read_file_limited(file.path, kSidecarLimit);
  if (!text) return std::nullopt;
  auto manifest = parse_stage_manifest(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

// The files of one foreign stem while the folder is listed.
struct ForeignGroup {
  ForeignPack pack;
  // Whether any file of the stem was parked, or active. Together they decide ForeignPack::parked.
  bool has_parked = false;
  bool has_active = false;
  // Set when any file of the stem carries a known stage-pack prefix.
  bool stage_pack = false;
};

// Collects one scan. add is called once per listed file, in directory order. finish can only be
// called on an rvalue; it ends the scan and moves the results out. The maps keep stages and
// foreign stems in key order, whatever order the listing gives.
class ModsSorter {
 public:
  void add(const ListedFile& file) {
    // The tests run in this order so that a leftover or legacy file is never also sorted as a
    // container. A ".kdx.json" file whose stem is not an own stage stem falls through to
    // container_name, which refuses its extension.
    if (is_leftover_file_name(file.lower)) return scan_.leftover_files.push_back(file.path);
    if (is_legacy_file_name(file.lower)) return scan_.legacy_files.push_back(file.path);
    if (file.lower.ends_with(kSidecarSuffix)) {
      std::string_view stem(file.lower);
      stem.remove_suffix(kSidecarSuffix.size());
      if (auto ids = parse_own_stage_stem(stem)) return add_sidecar(*ids, file);
    }
    if (auto container = container_name(file)) add_container(file, *container);
  }

  ModsScan finish() && {
    for (auto& [lower_stem, group] : groups_) {
      // A foreign stem is kept as a pack only when it has a parked file, a registry reason or a
      // known stage-pack prefix. The active files of the other stems still appear in
      // foreign_files.
      if (!group.has_parked && !group.pack.is_registry && !group.stage_pack) continue;
      ForeignPack& pack = group.pack;
      std::sort(pack.files.begin(), pack.files.end());
      // A pack counts as parked only when none of its files is active. For example,
      // "x.pak.kdx-off" together with an active "x.utoc" is not parked.
      pack.parked = group.has_parked && !group.has_active;
      pack.is_version_2 = lower_stem.ends_with("_2_p") || lower_stem.find("morvoregistry_2") != std::string::npos;
      pack.label = foreign_pack_label(pack.stem, lower_stem);
      scan_.foreign_packs.push_back(std::move(pack));
    }
    // stages_ is keyed by (rally id, stage id), so the stages come out in that order.
    for (auto& [ids, stage] : stages_) {
      std::sort(stage.files.begin(), stage.files.end());
      scan_.stages.push_back(std::move(stage));
    }
    for (auto* list : {&scan_.registry_files, &scan_.legacy_files, &scan_.acr_daily_files, &scan_.leftover_files})
      std::sort(list->begin(), list->end());
    // stable_sort keeps the listing order among equal names.
    std::stable_sort(scan_.foreign_files.begin(), scan_.foreign_files.end(),
                     [](const ForeignFile& a, const ForeignFile& b) { return a.file_name < b.file_name; });
    return std::move(scan_);
  }

 private:
  // operator[] creates the entry on first use. Writing the ids again on each call keeps them set,
  // whichever file of the stage arrives first.
  ScannedStage& stage(const std::pair<std::string, std::string>& ids) {
    auto& entry = stages_[ids];
    entry.rally_id = ids.first;
    entry.stage_id = ids.second;
    return entry;
  }

  void add_sidecar(const std::pair<std::string, std::string>& ids, const ListedFile& file) {
    auto& entry = stage(ids);
    entry.files.push_back(file.path);
    // A later readable sidecar with the same ids replaces the manifest read earlier; an unreadable
    // one leaves it as it was.
    if (auto manifest = read_sidecar_manifest(file)) entry.sidecar_manifest = std::move(manifest);
  }

  void add_container(const ListedFile& file, const ContainerName& c) {
    // A parked file of the program's own is ignored entirely. A parked foreign file is still
    // grouped, so its pack can be shown as parked.
    if (c.parked) {
      bool own = is_own_registry_stem(c.lower_stem) || parse_own_stage_stem(c.lower_stem) ||
                 is_acr_daily_stem(c.lower_stem);
      if (!own) add_foreign(file, c);
      return;
    }
    if (is_own_registry_stem(c.lower_stem)) return scan_.registry_files.push_back(file.path);
    if (auto ids = parse_own_stage_stem(c.lower_stem)) return stage(*ids).files.push_back(file.path);
    if (is_acr_daily_stem(c.lower_stem)) return scan_.acr_daily_files.push_back(file.path);
    add_foreign(file, c);
  }

  void add_foreign(const ListedFile& file, const ContainerName& c) {
    auto reason = foreign_registry_reason(c.lower_stem);
    // Content is searched only when the stem gives no reason, the file is not a link, and it is a
    // .pak or .utoc; a .ucas is never searched.
    if (!reason && !file.linked && (c.lower_ext == "pak" || c.lower_ext == "utoc")) {
      if (auto table = find_menu_table_references(file.path)) reason = "references menu DataTable '" + *table + "'";
    }
    // Stems that differ only in ASCII case share one group, named by the stem listed first.
    auto& group = groups_[c.lower_stem];
    ForeignPack& pack = group.pack;
    if (pack.stem.empty()) pack.stem = c.stem;
    pack.files.push_back(file.path);
    // When one group has several .utoc files, the last one listed is kept.
    if (c.lower_ext == "utoc") pack.utoc_path = file.path;
    (c.parked ? group.has_parked : group.has_active) = true;
    if (is_foreign_stage_pack_stem(c.lower_stem)) group.stage_pack = true;
    if (reason) {
      pack.is_registry = true;
      // is_registry becomes true if any file of the stem has a reason, while reason keeps the
      // first one met.
      if (!pack.reason) pack.reason = reason;
    }
    // Only active files are listed here; parked ones show up only through their pack.
    if (!c.parked) scan_.foreign_files.push_back(ForeignFile{file.path, file.name, reason, reason.has_value()});
  }

  ModsScan scan_;
  std::map<std::pair<std::string, std::string>, ScannedStage> stages_;
  std::map<std::string, ForeignGroup> groups_;
};

// The entry as a file to sort, or none when it is neither a regular file nor a link to one.
CoreResult<std::optional<ListedFile>> listed_file(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  // An error reading the entry's own status fails the whole scan, not just this entry.
  auto own_status = entry.symlink_status(ec);
  if (ec) return tl::unexpected(CoreError::io_at(entry.path(), ec));
  auto link = is_link(entry.path());
  if (!link) return tl::unexpected(CoreError::io_at(entry.path(), link.error()));
  bool linked = *link;
  if (linked) {
    auto target = entry.status(ec);
    // A broken link, or a link to something that is not a regular file, is skipped quietly rather
    // than reported.
    if (ec || !std::filesystem::is_regular_file(target)) return std::nullopt;
  } else if (!std::filesystem::is_regular_file(own_status)) {
    return std::nullopt;
  }
  std::string name = path_display_text(entry.path().filename());
  std::string lower = ascii_lowercase(name);
  return ListedFile{entry.path(), std::move(name), std::move(lower), linked};
}

}  // namespace

CoreResult<ModsScan> scan_mods_folder(const std::filesystem::path& mods_dir) {
  // A folder whose metadata cannot be read, whether missing or unreachable, gives an empty scan
  // rather than an error.
  if (!metadata_readable(mods_dir)) return ModsScan{};
  ModsSorter sorter;
  std::error_code ec;
  std::filesystem::directory_iterator it(mods_dir, ec);
  // increment(ec) ends the loop at the first listing error, which is then reported after the loop
  // as an Io error for the folder.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto file = listed_file(*it);
    if (!file) return tl::unexpected(file.error());
    if (*file) sorter.add(**file);
  }
  if (ec) return tl::unexpected(CoreError::io_at(mods_dir, ec));
  return std::move(sorter).finish();
}

std::vector<std::filesystem::path> unowned_legacy_files(const ModsScan& scan,
                                                        std::span<const InstalledStageRecord> records) {
  std::vector<std::filesystem::path> unowned;
  for (const auto& path : scan.legacy_files) {
    auto name = path_to_utf8(path.filename());
    // Each legacy file is checked against every file name of every record, within its own folder.
    // So a record name that differs only in letter case can still own the file wherever
    // names_one_file treats the two as one file.
    bool owned = std::any_of(records.begin(), records.end(), [&](const InstalledStageRecord& record) {
      return std::any_of(record.mod_files.begin(), record.mod_files.end(), [&](const std::string& owned_name) {
        return names_one_file(path.parent_path(), name, owned_name);
      });
    });
    if (!owned) unowned.push_back(path);
  }
  return unowned;
}

std::vector<std::filesystem::path> files_not_written(std::vector<std::filesystem::path> files,
                                                     std::span<const std::filesystem::path> written) {
  std::erase_if(files, [&](const std::filesystem::path& file) {
    return std::any_of(written.begin(), written.end(), [&](const std::filesystem::path& target) {
      // Files in different folders never match; the exact parent comparison comes before the name
      // test.
      return file.parent_path() == target.parent_path() &&
             names_one_file(file.parent_path(), path_to_utf8(file.filename()), path_to_utf8(target.filename()));
    });
  });
  return files;
}

std::optional<std::string> acr_daily_notice(const ModsScan& scan) {
  // The notice is fixed text, returned only when the scan found the third-party stage list.
  if (scan.acr_daily_files.empty()) return std::nullopt;
  return "ACR Daily detected (zz_acrdaily_stagelist_9_P). Kestrelon cooperates with ACR Daily \xE2\x80\x94 after "
         "installing, updating, or removing KDX stages, refresh/sync ACR Daily so its merged stage list picks up "
         "your changes.";
}

}  // namespace kdx
