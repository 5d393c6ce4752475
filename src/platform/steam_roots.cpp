#include "platform/steam_roots.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

std::string steam_root_key(const std::filesystem::path& path) {
  std::string key = ascii_lowercase(path_display_text(path));
  std::replace(key.begin(), key.end(), '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

void push_unique_path(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& path) {
  std::string key = steam_root_key(path);
  bool listed = std::any_of(candidates.begin(), candidates.end(),
                            [&](const std::filesystem::path& p) { return steam_root_key(p) == key; });
  if (!listed) candidates.push_back(path);
}

}  // namespace kdx
