#pragma once

#include <array>
#include <string_view>

#include "core/error.hpp"

namespace kdx {

// What an accepted pack file name is, which decides its size limit and handling.
enum class PackEntryKind {
  Manifest,
  Signature,
  MenuCard,
  MenuArtApproval,
  ContactSheet,
  Payload,
  MediaImage,
};

inline constexpr std::size_t MAX_ARCHIVE_PATH_BYTES = 256;

// Executable and script extensions that no file inside a stage container may carry.
inline constexpr std::array<std::string_view, 20> FORBIDDEN_EXTENSIONS = {
    "exe", "dll", "bat", "ps1", "cmd", "vbs", "lua", "asi", "uplugin", "so",
    "py",  "sh",  "js",  "msi", "scr", "com", "pif", "reg", "dylib",   "jar",
};

// Holds one pack file name against the path rules and sorts it into its kind.
CoreResult<PackEntryKind> validate_archive_path(std::string_view name);

// True when the segment would open a Windows device (CON, PRN, AUX, NUL, COM1-9, LPT1-9),
// whatever follows its first dot.
bool is_windows_reserved_name(std::string_view segment);

// True when ".." occurs anywhere in the text.
bool contains_dot_dot(std::string_view text);

// The text after the last dot of the last "/" segment, unless that dot starts the segment;
// empty when there is none.
std::string_view path_extension(std::string_view path);

// True when the text holds a byte below 0x20 or the byte 0x7F.
bool has_ascii_control_bytes(std::string_view text);

}  // namespace kdx
