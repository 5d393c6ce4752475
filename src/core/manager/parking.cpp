#include <fmt/format.h>

#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/metadata.hpp"
#include "core/manager/mods_scan.hpp"
#include "core/manager/running_check.hpp"

namespace kdx {

namespace {

constexpr std::string_view kParkedSuffix = ".kdx-off";

// The name a file takes in the wanted state; none when it already has that state or has no UTF-8 name.
std::optional<std::string> toggled_name(const std::filesystem::path& file, bool park) {
  std::string name = path_to_utf8(file.filename());
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  bool is_parked = ends_with_ignore_ascii_case(name, kParkedSuffix);
  if (park == is_parked) return std::nullopt;
  if (park) return name + std::string(kParkedSuffix);
  name.resize(name.size() - kParkedSuffix.size());
  return name;
}

}  // namespace

CoreResult<std::vector<PathMove>> InstallManager::set_stage_parked(std::string_view stem, bool parked) const {
  KDX_TRY(refuse_while_game_runs(*this));
  auto scan = KDX_TRY(scan_mods_folder(mods_dir));
  auto pack = std::find_if(scan.foreign_packs.begin(), scan.foreign_packs.end(),
                           [&](const ForeignPack& p) { return eq_ignore_ascii_case(p.stem, stem); });
  if (pack == scan.foreign_packs.end()) return tl::unexpected(CoreError::stage_not_installed(std::string(stem)));
  std::vector<PathMove> done;
  for (const auto& file : pack->files) {
    if (!metadata_readable(file)) continue;
    auto name = toggled_name(file, parked);
    if (!name) continue;
    auto target = mods_dir / path_from_utf8(*name);
    // An active and a parked copy of one file may lie side by side: neither may replace the other.
    auto renamed = rename_no_replace(file, target);
    if (!renamed && renamed.error() == std::errc::file_exists)
      return tl::unexpected(CoreError::io_text(fmt::format("cannot rename '{}' to '{}': a file of that name already exists",
                                                           path_display_text(file.filename()), *name)));
    if (!renamed) return tl::unexpected(CoreError::io(renamed.error()));
    done.emplace_back(file, std::move(target));
  }
  if (!done.empty()) (void)sync_folder(mods_dir);  // the renames are done; a failed flush changes nothing
  return done;
}

}  // namespace kdx
