/*
 * Builds and recognises the names of temporary and backup files placed beside a target. Each name
 * is the target's file name, a marker and a stamp made of wall-clock nanoseconds plus a
 * process-wide counter. sibling_path makes these names and is_sibling_of checks the same layout
 * from the other side, so the two must change together. A match needs the same normalised folder
 * and digits on both sides of one underscore.
 */
#include "base/sibling.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

// Shared by every thread. fetch_add gives each caller a distinct value even when the clock reports
// the same nanosecond for two calls.
std::atomic<std::uint64_t> stamp_counter{1};

std::filesystem::path sibling_path(const std::filesystem::path& target, const char* marker) {
  std::string name = path_to_utf8(target.filename());
  // An empty, dot or dot-dot name (as from a path ending in a separator), or one that is not valid
  // UTF-8, is replaced so the sibling stays a plain file in the same folder.
  if (name.empty() || name == ".." || name == "." || !is_valid_utf8(name)) name = "file";
  return target.parent_path() / path_from_utf8(name + marker + unique_stamp());
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_sibling_of(const std::filesystem::path& sibling, const std::filesystem::path& target, std::string_view marker) {
  if (sibling.parent_path().lexically_normal() != target.parent_path().lexically_normal()) return false;
  std::string name = path_to_utf8(sibling.filename());
  std::string prefix = path_to_utf8(target.filename()) + std::string(marker);
  // The name must be longer than the prefix so that a stamp follows; for example
  // "a.txt.kdx_tmp_17_3" passes with stamp "17_3".
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  std::string_view stamp = std::string_view(name).substr(prefix.size());
  // Only the first underscore splits the stamp; a second underscore falls into the counter part
  // and fails all_digits.
  auto underscore = stamp.find('_');
  return underscore != std::string_view::npos && all_digits(stamp.substr(0, underscore)) &&
         all_digits(stamp.substr(underscore + 1));
}

}  // namespace

std::uint64_t next_stamp_counter() { return stamp_counter.fetch_add(1, std::memory_order_seq_cst); }

std::string unique_stamp() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock before 1970 gives 0 rather than wrapping to a huge unsigned value.
  std::uint64_t clock = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  return fmt::format("{}_{}", clock, next_stamp_counter());
}

std::filesystem::path temp_sibling_path(const std::filesystem::path& target) { return sibling_path(target, ".kdx_tmp_"); }

std::filesystem::path backup_sibling_path(const std::filesystem::path& target) { return sibling_path(target, ".kdx_bak_"); }

bool is_temp_sibling_of(const std::filesystem::path& sibling, const std::filesystem::path& target) {
  return is_sibling_of(sibling, target, ".kdx_tmp_");
}

bool is_backup_sibling_of(const std::filesystem::path& sibling, const std::filesystem::path& target) {
  return is_sibling_of(sibling, target, ".kdx_bak_");
}

}  // namespace kdx
