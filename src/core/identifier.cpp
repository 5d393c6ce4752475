/*
 * Checks stage and rally ids byte by byte: is_valid_identifier gives a plain answer,
 * check_identifier the same rule as an InvalidManifest error naming the member, and
 * check_file_name_identifier adds a refusal of Windows device names.
 */
#include "core/identifier.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "core/pack/archive_path.hpp"

namespace kdx {

namespace {

// char compares by value, so upper-case letters and every byte of a non-ASCII character fail.
bool identifier_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool valid_length(std::string_view value) { return !value.empty() && value.size() <= 64; }

bool valid_bytes(std::string_view value) { return std::all_of(value.begin(), value.end(), identifier_byte); }

}  // namespace

bool is_valid_identifier(std::string_view value) { return valid_length(value) && valid_bytes(value); }

CoreResult<void> check_identifier(std::string_view name, std::string_view value) {
  // Length comes first and its message does not quote the value, so an empty or oversized id never
  // lands in the text.
  if (!valid_length(value))
    return tl::unexpected(CoreError::invalid_manifest(fmt::format("{} must be 1..=64 chars", name)));
  if (!valid_bytes(value))
    return tl::unexpected(
        CoreError::invalid_manifest(fmt::format("{} '{}' must match [a-z0-9_]+", name, cut_for_message(value))));
  return {};
}

CoreResult<void> check_file_name_identifier(std::string_view name, std::string_view value) {
  KDX_TRY(check_identifier(name, value));
  if (is_windows_reserved_name(value))
    return tl::unexpected(CoreError::invalid_manifest(fmt::format(
        "{} '{}' is a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9) and cannot name a file",
        name, value)));
  return {};
}

}  // namespace kdx
