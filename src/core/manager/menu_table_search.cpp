#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/file.hpp"
#include "core/manager/mods_scan.hpp"

namespace kdx {

namespace {

// Searched in this order; the first found anywhere wins, so DT_Tracks also stands for its longer kin.
constexpr std::array<std::string_view, 7> kMenuTableNames = {
    "DT_Tracks",         "DT_Levels",         "DT_TracksLocations",        "DT_TracksVariants",
    "DT_TracksTextures", "DT_RallyWeekendCalendarPreset", "DT_LoadingScreen",
};
constexpr std::uint64_t kSearchLimit = 8 * 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

std::size_t longest_name() {
  std::size_t longest = 0;
  for (auto name : kMenuTableNames) longest = std::max(longest, name.size());
  return longest;
}

}  // namespace

std::optional<std::string> find_menu_table_references(const std::filesystem::path& path) {
  auto file = InputFile::open(path);
  if (!file) return std::nullopt;
  // The file is read in chunks; the tail of the previous chunk is kept so that a name split across
  // two chunks is still found.
  const std::size_t overlap = longest_name() - 1;
  std::array<bool, kMenuTableNames.size()> found{};
  std::vector<char> window;
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t total = 0;
  while (total < kSearchLimit && !found[0]) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kSearchLimit - total));
    auto n = file->read(std::span(chunk.data(), want));
    if (!n || *n == 0) break;
    total += *n;
    window.insert(window.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    std::string_view text(window.data(), window.size());
    for (std::size_t i = 0; i < kMenuTableNames.size(); ++i)
      if (!found[i] && text.find(kMenuTableNames[i]) != std::string_view::npos) found[i] = true;
    if (window.size() > overlap) window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(overlap));
  }
  for (std::size_t i = 0; i < kMenuTableNames.size(); ++i)
    if (found[i]) return std::string(kMenuTableNames[i]);
  return std::nullopt;
}

}  // namespace kdx
