#include "screens/ui/folder_path.hpp"

#include <algorithm>

#include "app/state/text_cuts.hpp"
#include "base/text.hpp"

namespace kdx {

std::size_t folder_path_limit(float width) {
  const float chars = std::clamp((width - 420.0f) / 7.0f, static_cast<float>(FOLDER_PATH_MIN_CHARS),
                                 static_cast<float>(FOLDER_PATH_MAX_CHARS));
  return static_cast<std::size_t>(chars);
}

std::string shorten_folder_path(std::string_view path, std::size_t limit, PathStyle style) {
  if (count_chars(path) <= limit) return std::string(path);
  const std::vector<std::string_view> pieces = split_path_components(path);
  if (pieces.size() > 2) {
    const char separator = path_separator(style);
    // A Linux path from the root keeps its "/": without it the folder would read as a relative one.
    std::string ends = style == PathStyle::Posix && path.starts_with('/') ? "/" : "";
    ends.append(pieces.front()).append(1, separator).append("...").append(1, separator).append(pieces.back());
    if (count_chars(ends) <= limit) return ends;
  }
  // One character short of the limit, as the folder bar has always shown it.
  const std::vector<char32_t> tail = take_last_chars(path, limit > 4 ? limit - 4 : 0);
  std::string shortened = "...";
  for (auto c = tail.rbegin(); c != tail.rend(); ++c) append_utf8(shortened, *c);
  return shortened;
}

}  // namespace kdx
