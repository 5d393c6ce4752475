/*
 * Reads, writes and recovers the settings file. Loading reads at most kSettingsMaxBytes and parses
 * it through read_settings. A missing file gives the defaults silently; any other read or parse
 * failure goes to defaults_with_notice, which moves the bad file aside to a timestamped name so a
 * later save cannot overwrite it. Saving encodes through settings_to_json before any write, then
 * writes atomically through the given FileOps.
 */
#include "app/settings/settings.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/file.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/atomic_file.hpp"
#include "platform/data_dir.hpp"

namespace kdx {

namespace {

// Views the text's characters as bytes for write_file_atomic; the span borrows the string, which
// must outlive it.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

JsonResult<AppSettings> read_settings(JsonReader& r) {
  AppSettings settings;
  // The array form must hold at least the first two values; the object form may leave out any.
  const auto leading = r.peek() == '[' ? JsonPresence::Required : JsonPresence::Optional;
  // The field list is in member order, which is the order an array form's values are matched to.
  KDX_TRY(r.read_record("struct AppSettings",
                        {
                            json_field("game_root", leading, settings.game_root),
                            json_field("last_verified_game_build", leading, settings.last_verified_game_build),
                            json_field("included_foreign_stems", JsonPresence::Defaulted,
                                       settings.included_foreign_stems),
                            json_field("versions_url", JsonPresence::Optional, settings.versions_url),
                        }));
  return settings;
}

// Why a settings file that exists could not be read.
std::string read_failure_text(const std::error_code& ec) {
  // A file over the limit is reported with the limit itself, as "it is larger than 1048576 bytes",
  // instead of the system's error text.
  if (ec == std::errc::file_too_large) return fmt::format("it is larger than {} bytes", kSettingsMaxBytes);
  return os_error_text(ec);
}

// Kept names tried within one second before keeping gives up.
constexpr int kMaxKeptNames = 100;

// The time of day in UTC as "20260131-120501Z".
std::string utc_time_text(std::chrono::system_clock::time_point now) {
  // Splits the instant into its calendar day and the seconds since that midnight; system_clock
  // counts UTC, so no time zone is applied. For example, 12:05:01 into the day gives hours 12,
  // minutes 5 and seconds 1.
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - day)};
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

// "<stem>.unusable-<time>.json", then numbered from 2 after the time.
std::filesystem::path kept_name(const std::filesystem::path& path, std::string_view time, int attempt) {
  std::filesystem::path name = path.stem();
  // Attempt 0 has no counter and attempt 1 gets "-2". For settings.json at time T the names go
  // settings.unusable-T.json, settings.unusable-T-2.json, and so on.
  name += attempt == 0 ? fmt::format(".unusable-{}", time) : fmt::format(".unusable-{}-{}", time, attempt + 1);
  name += path.extension();
  return path.parent_path() / name;
}

// Moves an unusable settings file to the first free kept name beside it; no file is replaced.
tl::expected<std::filesystem::path, std::error_code> keep_unusable_file(FileOps& ops, const std::filesystem::path& path) {
  const std::string time = utc_time_text(std::chrono::system_clock::now());
  // Every attempt uses the same timestamp. Only file_exists moves on to the next counter; any
  // other rename error ends the search at once.
  for (int attempt = 0; attempt < kMaxKeptNames; ++attempt) {
    const auto kept = kept_name(path, time, attempt);
    auto moved = ops.rename_no_replace(path, kept);
    if (moved) return kept;
    if (moved.error() != std::errc::file_exists) return tl::unexpected(moved.error());
  }
  // After kMaxKeptNames taken names the search reports file_exists itself.
  return tl::unexpected(std::make_error_code(std::errc::file_exists));
}

// The defaults, with a notice that says why the file was not used and where it was kept. A folder
// in the file's place stays: no save can replace it.
LoadedSettings defaults_with_notice(FileOps& ops, const std::filesystem::path& path, std::string_view reason) {
  const std::string not_used = fmt::format("Settings file {} was not used ({})", path_to_utf8(path), reason);
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not treated as a folder. On
  // error the status is not a directory, and the move is tried.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
    return {AppSettings{}, not_used + "; the default settings are in use."};
  auto kept = keep_unusable_file(ops, path);
  // A file that cannot be moved aside sets saving_allowed to false, because a save would replace
  // it.
  if (!kept)
    return {AppSettings{},
            fmt::format("{} and could not be moved aside ({}); the default settings are in use and no change to "
                        "them is saved while that file stays.",
                        not_used, os_error_text(kept.error())),
            false};
  return {AppSettings{}, fmt::format("{}; the default settings are in use. The file was kept as {}.", not_used,
                                     path_to_utf8(*kept))};
}

}  // namespace

void AppSettings::remove_foreign_stem(std::string_view stem) {
  std::erase_if(included_foreign_stems, [&](const std::string& s) { return eq_ignore_ascii_case(s, stem); });
}

std::filesystem::path settings_path() { return settings_path(app_data_dir()); }

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

std::filesystem::path logs_dir() { return logs_dir(app_data_dir()); }

std::filesystem::path logs_dir(const std::filesystem::path& data_dir) { return data_dir / "logs"; }

JsonResult<std::string> settings_to_json(const AppSettings& settings) {
  JsonWriter w;
  w.begin_object();
  // Only game_root can fail, since its path must convert to UTF-8; the other members are written
  // unconditionally.
  KDX_TRY(write_json_field_opt_path(w, "game_root", settings.game_root));
  write_json_field_opt_str(w, "last_verified_game_build", settings.last_verified_game_build);
  write_json_field_string_list(w, "included_foreign_stems", settings.included_foreign_stems);
  write_json_field_opt_str(w, "versions_url", settings.versions_url);
  json_pretty_end_object(w);
  return std::move(w).take();
}

JsonResult<AppSettings> parse_settings(std::string_view text) {
  return read_json_document<AppSettings>(text, read_settings);
}

LoadedSettings load_settings() { return load_settings_file(settings_path()); }

LoadedSettings load_settings_file(const std::filesystem::path& path, FileOps& ops) {
  auto text = read_file_limited(path, kSettingsMaxBytes);
  if (!text) {
    // No file yet is the first start, not a problem worth a notice.
    if (text.error() == std::errc::no_such_file_or_directory) return {};
    return defaults_with_notice(ops, path, read_failure_text(text.error()));
  }
  auto settings = parse_settings(*text);
  // The parse error's message becomes the reason given in the notice.
  if (!settings) return defaults_with_notice(ops, path, settings.error().message());
  return {std::move(*settings), std::nullopt};
}

CoreResult<void> save_settings(const AppSettings& settings) {
  return save_settings_file(real_file_ops(), settings_path(), settings);
}

CoreResult<void> save_settings_file(FileOps& ops, const std::filesystem::path& path, const AppSettings& settings) {
  auto text = settings_to_json(settings);
  // Encoding fails before any file is touched, so a setting that cannot be encoded leaves the disk
  // unchanged.
  if (!text) return tl::unexpected(CoreError::io_text(text.error().text));
  KDX_TRY(write_file_atomic(ops, path, as_bytes(*text)));
  return {};
}

void open_path(const std::filesystem::path& path, Opener& opener) {
  std::error_code ec;
  // The error_code form keeps a failing status check from throwing; such a path is simply not
  // opened.
  if (std::filesystem::is_directory(path, ec)) opener.open_folder(path);
}

}  // namespace kdx
