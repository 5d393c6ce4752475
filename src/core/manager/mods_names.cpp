/*
 * Sorts the lower-cased names and stems found in ~mods into groups: the program's own stage and
 * registry files, a third-party stage list, foreign registries and stage packs, legacy files and
 * leftovers of interrupted writes. It also builds the label a foreign pack is shown under. Each
 * function only tests text and none of them touches the disk. The scan calls them in a fixed
 * order, so a stem that several tests would accept goes to the first test asked.
 */
#include "core/manager/mods_names.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace kdx {

namespace {

constexpr std::string_view kOwnPrefix = "zz_kdx_";
constexpr std::string_view kOwnSuffix = "_p";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool is_own_registry_stem(std::string_view stem) { return stem == "zz_kdx_registry_p" || stem == "zz_kdx_registry_3_p"; }

std::optional<std::pair<std::string, std::string>> parse_own_stage_stem(std::string_view listed_stem) {
  std::string lower = ascii_lowercase(listed_stem);
  std::string_view stem = lower;
  // The listed stem is lower-cased here, so callers may pass it in any case. The registry stems
  // share the same prefix and suffix, so they are excluded before the split.
  if (stem.size() < 7 || is_own_registry_stem(stem) || !stem.starts_with(kOwnPrefix)) return std::nullopt;
  if (stem.size() < 9 || !stem.ends_with(kOwnSuffix)) return std::nullopt;
  std::string_view ids = stem.substr(kOwnPrefix.size(), stem.size() - kOwnPrefix.size() - kOwnSuffix.size());
  auto cut = ids.find('_');
  // An empty rally or stage id is refused. "zz_kdx__p" leaves no ids, "zz_kdx_a_p" has no
  // underscore after the prefix, and "zz_kdx_a__p" has nothing after the cut.
  if (cut == std::string_view::npos || cut == 0 || cut + 1 == ids.size()) return std::nullopt;
  return std::pair{std::string(ids.substr(0, cut)), std::string(ids.substr(cut + 1))};
}

bool is_acr_daily_stem(std::string_view stem) {
  return stem.starts_with("zz_acrdaily_stagelist") && stem.ends_with("_p");
}

std::optional<std::string> foreign_registry_reason(std::string_view stem) {
  if (contains(stem, "acrxs_registry")) return "competing menu registry mod (zz_acrxs_registry_P)";
  if (contains(stem, "morvoregistry")) return "competing menu registry mod (pakchunk99-MorvoRegistry_2_P)";
  if (contains(stem, "wrcgtables")) return "competing menu registry mod (pakchunk99-WrcgTables_P)";
  // Any stem that contains "registry" gets this generic reason, the program's own registry stems
  // included, so callers must sort those out before asking.
  if (stem.ends_with("_registry_p") || contains(stem, "registry")) return "filename matches unknown registry pack";
  return std::nullopt;
}

bool is_foreign_stage_pack_stem(std::string_view stem) {
  return stem.starts_with("zz_acrxs_") || stem.starts_with("pakchunk99-morvo") || stem.starts_with("pakchunk99-wrcg");
}

std::string foreign_pack_label(std::string_view stem, std::string_view lower_stem) {
  // The registry tests come before the stage-pack prefix of the same author, because a registry
  // stem also starts with that prefix. Matching uses the lower stem, while the label shows the
  // stem as listed, and an unknown stem is shown bare.
  const char* pattern = contains(lower_stem, "morvoregistry")               ? "Morvo Registry ({})"
                        : lower_stem.starts_with("pakchunk99-morvo")        ? "Morvo Stage Pack ({})"
                        : contains(lower_stem, "acrxs_registry")            ? "ACR XS Registry ({})"
                        : lower_stem.starts_with("zz_acrxs_")               ? "ACR XS Stage ({})"
                        : contains(lower_stem, "wrcgtables")                ? "WRCG Tables ({})"
                        : lower_stem.starts_with("pakchunk99-wrcg")         ? "WRCG Stage Pack ({})"
                                                                            : "{}";
  return fmt::format(fmt::runtime(pattern), stem);
}

bool is_legacy_file_name(std::string_view lower_name) {
  return lower_name.starts_with("zz_tellune_s_vi5morvaze_p.") || lower_name.starts_with("zz_tellune_registry_p.");
}

bool is_leftover_file_name(std::string_view lower_name) {
  return contains(lower_name, ".kdx_tmp_") || contains(lower_name, ".kdx_bak_");
}

}  // namespace kdx
