#include "core/manager/vdf.hpp"

#include <optional>

namespace kdx {

namespace {

// Reads the quoted string that starts after the opening quote at `pos`; leaves `pos` after its end.
std::string read_quoted(std::string_view line, std::size_t& pos) {
  std::string value;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return value;
    if (c == '\\') {
      if (pos == line.size()) break;
      c = line[pos++];
    }
    value.push_back(c);
  }
  return value;
}

// The pair of a line that holds exactly two strings.
std::optional<VdfPair> line_pair(std::string_view line) {
  std::string first, second;
  int strings = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    if (line[pos++] != '"') continue;
    std::string value = read_quoted(line, pos);
    if (++strings == 1) first = std::move(value);
    else if (strings == 2) second = std::move(value);
    else return std::nullopt;
  }
  if (strings != 2) return std::nullopt;
  return VdfPair{std::move(first), std::move(second)};
}

}  // namespace

std::vector<VdfPair> read_vdf_pairs(std::string_view text) {
  std::vector<VdfPair> pairs;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto pair = line_pair(line)) pairs.push_back(std::move(*pair));
  }
  return pairs;
}

}  // namespace kdx
