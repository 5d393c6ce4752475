#pragma once

#include <string_view>

#include "core/error.hpp"

namespace kdx {

// Stage and rally ids: 1 to 64 bytes, each a lower-case ASCII letter, a digit or an underscore.
bool is_valid_identifier(std::string_view value);

// The same rule as an error naming the member: CoreError::InvalidManifest with
// "{name} must be 1..=64 chars" or "{name} '{value}' must match [a-z0-9_]+".
CoreResult<void> check_identifier(std::string_view name, std::string_view value);

// The rule of an id that names files of its own (a stage id: its record, its contact sheet, their
// staged copies): check_identifier, and no Windows device name (is_windows_reserved_name) on any
// system, so that a pack means the same everywhere: CoreError::InvalidManifest "{name} '{value}' is
// a device name on Windows ... and cannot name a file".
CoreResult<void> check_file_name_identifier(std::string_view name, std::string_view value);

}  // namespace kdx
