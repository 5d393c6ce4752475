#pragma once
// The game folder as the folder bar shows it: whole when it fits, else its first and last folder
// names around "\...\" (on Linux "/.../", after the "/" of a path from the root), else "..." and
// its end.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/state/path_texts.hpp"

namespace kdx {

inline constexpr std::size_t FOLDER_PATH_MIN_CHARS = 16;
inline constexpr std::size_t FOLDER_PATH_MAX_CHARS = 58;

// The characters the path may take in `width` points of the row: (width - 420) / 7, kept within 16
// to 58, whole characters only.
std::size_t folder_path_limit(float width);

// `path` shortened to at most `limit` characters (code points), written in `style`.
std::string shorten_folder_path(std::string_view path, std::size_t limit, PathStyle style);

}  // namespace kdx
