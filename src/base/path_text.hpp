#pragma once
// A path's name as bytes, the one way shared code reaches them. On POSIX systems a name is bytes
// already; on Windows it is UTF-16 (which may hold an unpaired surrogate), carried as UTF-8 in which
// such a surrogate keeps its own three-byte form. Either way the bytes give the same path back, and
// they are valid UTF-8 exactly when the name is valid Unicode.

#include <filesystem>
#include <string>
#include <string_view>

namespace kdx {

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view bytes);

// The name as text to show or compare: what is not valid Unicode becomes U+FFFD (each invalid byte
// sequence of a POSIX name, each unpaired surrogate of a Windows name).
std::string path_display_text(const std::filesystem::path& path);

}  // namespace kdx
