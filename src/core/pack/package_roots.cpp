/*
 * Lists the lower-case folders under the content root where a stage's packages may lie. The
 * stage's own folder is always first. Folders that the menu card points at are added without
 * repeats, and the fixed "tellune"/"vi5" pair appends two extra roots. Each root ends in "/", so a
 * prefix test cannot match a sibling such as "kdx/r/s2/" for "kdx/r/s/".
 */
#include "core/pack/package_roots.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"

namespace kdx {

namespace {

// Only a-z, 0-9, "_" and "-", with 1 to 64 bytes, so a row name containing "/" or "." never adds a
// root.
bool is_level_folder_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

void add_unique(std::vector<std::string>& roots, std::string root) {
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
}

// The rally's shared UI folder, when the location logo (or else the background) lives there.
bool uses_rally_ui_folder(const MenuCard& card, std::string_view rally) {
  std::string prefix = fmt::format("/game/kdx/{}/ui/", rally);
  for (const auto* texture : {&card.location.logo, &card.location.background})
    if (*texture && ascii_lowercase((*texture)->package_path).starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::vector<std::string> stage_package_roots(std::string_view rally_id, std::string_view stage_id, const MenuCard* card) {
  std::string rally = ascii_lowercase(rally_id);
  std::string stage = ascii_lowercase(stage_id);
  std::vector<std::string> roots{fmt::format("kdx/{}/{}/", rally, stage)};
  if (card != nullptr) {
    // Rally "R" with row name " Forest " gives "kdx/r/forest/".
    std::string level = ascii_lowercase(trim_white_space(card->level.row_name));
    if (is_level_folder_name(level)) add_unique(roots, fmt::format("kdx/{}/{}/", rally, level));
    if (uses_rally_ui_folder(*card, rally)) add_unique(roots, fmt::format("kdx/{}/ui/", rally));
  }
  if (rally == "tellune" && stage == "vi5") {
    roots.emplace_back("tellune/");
    roots.emplace_back("telluneownveg/");
  }
  return roots;
}

}  // namespace kdx
