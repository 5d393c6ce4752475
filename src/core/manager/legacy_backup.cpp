#include <chrono>

#include <fmt/format.h>

#include "base/file.hpp"
#include "base/sibling.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/metadata.hpp"
#include "core/manager/mods_scan.hpp"
#include "core/manager/running_check.hpp"

namespace kdx {

namespace {

// Numbered names after "<name>.<seconds>.bak" before the backup gives up on a file.
constexpr int kMaxNumberedNames = 1000;

std::uint64_t seconds_since_1970() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The names a backup of `name` may take, in order of preference: "<name>.bak", then with the
// seconds since 1970 before ".bak", then numbered after the seconds.
std::string backup_name(const std::string& name, std::uint64_t seconds, int attempt) {
  if (attempt == 0) return fmt::format("{}.bak", name);
  if (attempt == 1) return fmt::format("{}.{}.bak", name, seconds);
  return fmt::format("{}.{}.{}.bak", name, seconds, attempt - 1);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A verified, synced copy of `source` beside `target`, made when a rename cannot cross file systems.
CoreResult<std::filesystem::path> verified_copy_beside(const std::filesystem::path& source,
                                                       const std::filesystem::path& target) {
  auto temp = temp_sibling_path(target);
  auto copied = copy_verified(source, temp);
  if (!copied) {
    remove_quietly(temp);
    return tl::unexpected(copied.error());
  }
  return temp;
}

// Moves `file` into `folder` under the first free backup name and returns that path. No existing
// file is ever replaced. Across file systems the file is first copied (synced and verified) beside
// the backups, the copy takes the free name, and only then is the source deleted.
CoreResult<std::filesystem::path> move_to_backup(const std::filesystem::path& file, const std::filesystem::path& folder,
                                                 std::uint64_t seconds) {
  std::string name = path_to_utf8(file.filename());
  if (name.empty() || !is_valid_utf8(name)) name = "legacy_file";
  std::optional<std::filesystem::path> copy;
  for (int attempt = 0; attempt <= kMaxNumberedNames;) {
    auto target = folder / path_from_utf8(backup_name(name, seconds, attempt));
    auto moved = rename_no_replace(copy ? *copy : file, target);
    if (moved && !copy) return target;
    if (moved) {
      KDX_TRY(sync_folder(folder).map_error([](const std::error_code& ec) { return CoreError::io(ec); }));
      // A legacy file that is a link goes as a link; the copy holds what it led to.
      KDX_TRY(remove_file_or_link(file).map_error([](const std::error_code& ec) { return CoreError::io(ec); }));
      return target;
    }
    if (moved.error() == std::errc::file_exists) {
      ++attempt;
      continue;
    }
    if (copy) {
      remove_quietly(*copy);
      return tl::unexpected(CoreError::io(moved.error()));
    }
    copy = KDX_TRY(verified_copy_beside(file, target));
  }
  if (copy) remove_quietly(*copy);
  return tl::unexpected(CoreError::io_text(
      fmt::format("no free backup name for '{}' in _legacy_backup", path_display_text(file.filename()))));
}

}  // namespace

CoreResult<std::vector<PathMove>> InstallManager::back_up_legacy_files() const {
  KDX_TRY(refuse_while_game_runs(*this));
  auto scan = KDX_TRY(scan_mods_folder(mods_dir));
  // An installed stage shipped under the legacy stem is left where it is.
  auto legacy = unowned_legacy_files(scan, KDX_TRY(load_installed_records()));
  std::vector<PathMove> done;
  if (legacy.empty()) return done;
  auto folder = mods_dir / "_legacy_backup";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return tl::unexpected(CoreError::io(ec));
  std::uint64_t seconds = seconds_since_1970();
  for (const auto& file : legacy) {
    if (!metadata_readable(file)) continue;
    auto target = KDX_TRY(move_to_backup(file, folder, seconds));
    done.emplace_back(file, std::move(target));
  }
  (void)sync_folder(folder);  // the moves are done; a failed flush changes nothing
  (void)sync_folder(mods_dir);
  return done;
}

}  // namespace kdx
