#include "app/state/paths.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A path's text cut into what paths_equal compares.
struct PathParts {
  std::string prefix;  // "C:" folded to upper case, or "\\" with the server (or "?" / ".") and share
  bool rooted = false;
  std::vector<std::string_view> components;
  bool operator==(const PathParts&) const = default;
};

// Reads the component that starts at `pos` (after any separators) and moves past it.
std::string_view next_component(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_separator(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !is_separator(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

PathParts split_path(std::string_view text) {
  PathParts parts;
  std::size_t pos = 0;
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
    parts.prefix = {static_cast<char>(text[0] & ~0x20), ':'};
    pos = 2;
  } else if (text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2])) {
    // "\\server\share", "\\?\..." and "\\.\...": the first two names belong to the prefix, which
    // is always rooted.
    pos = 2;
    const std::string_view server = next_component(text, pos);
    const std::string_view share = next_component(text, pos);
    parts.prefix = std::string("\\\\").append(server).append(1, '\\').append(share);
    parts.rooted = true;
  }
  if (pos < text.size() && is_separator(text[pos])) parts.rooted = true;
  while (pos < text.size()) {
    const std::string_view component = next_component(text, pos);
    if (!component.empty() && component != ".") parts.components.push_back(component);
  }
  return parts;
}

}  // namespace

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string text_a = path_to_utf8(a);
  const std::string text_b = path_to_utf8(b);
  if (text_a == text_b) return true;
  return split_path(text_a) == split_path(text_b);
}

}  // namespace kdx
