/*
 * Enforces custom menu art on a stage's menu card, and keeps the card's level package inside the
 * stage's own package roots. check_menu_card_art requires the bytes to be one well-formed JSON
 * value, then a readable MenuCard, then hands it to check_menu_card_art_rules. The rules check the
 * location logo and background, an optional loading screen, and the tracks_textures rows; the row
 * names gathered there form the set that every track and variant binding must point into.
 * is_stock_ui_texture is the single stock-art test used throughout. check_level_package_path is
 * separate, works on a parsed card and reports sandbox rejections rather than manifest errors.
 */
#include "core/pack/art_gate.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"
#include "core/json/reader.hpp"
#include "core/pack/archive_path.hpp"
#include "core/pack/package_roots.hpp"
#include "core/pack/quoted_list.hpp"

namespace kdx {

namespace {

// Every art-rule failure is reported as an invalid manifest.
tl::unexpected<CoreError> refused(std::string text) { return tl::unexpected(CoreError::invalid_manifest(std::move(text))); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

CoreResult<void> check_location_texture(std::string_view name, const std::optional<TextureEntry>& texture) {
  if (!texture)
    return refused(fmt::format(
        "menu_card.json missing required custom {} texture (pass --dev-smoke only for internal tests)", name));
  // A blank path is refused on its own, because is_stock_ui_texture returns false for blank text.
  if (is_blank(texture->package_path) || is_stock_ui_texture(texture->package_path))
    return refused(fmt::format("menu_card.json {} references forbidden stock UI texture '{}'", name,
                               cut_for_message(texture->package_path)));
  return {};
}

using CustomRows = std::set<std::string, std::less<>>;

// The set uses the transparent std::less<>, and duplicate row names collapse into one entry.
CoreResult<CustomRows> collect_custom_rows(const std::vector<TextureEntry>& rows) {
  if (rows.empty())
    return refused(
        "menu_card.json tracks_textures is empty: custom stage UI textures are required (pass --dev-smoke only for "
        "internal tests)");
  CustomRows custom;
  // The first blank or stock row stops the whole check.
  for (const auto& row : rows) {
    if (is_blank(row.package_path) || is_stock_ui_texture(row.package_path))
      return refused(fmt::format("menu_card.json tracks_textures row '{}' references forbidden stock UI texture '{}'",
                                 cut_for_message(row.row_name), cut_for_message(row.package_path)));
    custom.insert(row.row_name);
  }
  return custom;
}

// Holds a pointer to an optional field so one loop can cover every binding; the pointers only live
// as long as the card passed in.
struct Binding {
  std::string_view name;
  const std::optional<std::string>* value;
};

CoreResult<void> check_track_bindings(const TrackCard& track, const CustomRows& custom) {
  const Binding bindings[] = {{"track.map_texture_row", &track.map_texture_row},
                              {"track.track_image_row", &track.track_image_row},
                              {"track.lobby_track_image_row", &track.lobby_track_image_row}};
  for (const auto& b : bindings) {
    // A missing binding and a binding naming an unknown row give distinct messages.
    if (!*b.value) return refused(fmt::format("menu_card.json missing required custom stage UI binding '{}'", b.name));
    if (!custom.contains(**b.value))
      return refused(
          fmt::format("menu_card.json '{}' ('{}') not found in tracks_textures", b.name, cut_for_message(**b.value)));
  }
  return {};
}

CoreResult<void> check_variant_bindings(const VariantCard& variant, const CustomRows& custom) {
  const Binding bindings[] = {{"variant_image_row", &variant.variant_image_row},
                              {"lobby_variant_image_row", &variant.lobby_variant_image_row},
                              {"map_small_row", &variant.map_small_row},
                              {"elevation_map_row", &variant.elevation_map_row}};
  for (const auto& b : bindings) {
    if (!*b.value)
      return refused(fmt::format("menu_card.json variant '{}' missing required custom stage UI binding '{}'",
                                 cut_for_message(variant.row_name), b.name));
    if (!custom.contains(**b.value))
      return refused(fmt::format("menu_card.json variant '{}' '{}' ('{}') not found in tracks_textures",
                                 cut_for_message(variant.row_name), b.name, cut_for_message(**b.value)));
  }
  return {};
}

}  // namespace

// Trimmed and lower-cased first, so both prefix lists must stay lower case. The path prefixes test
// the whole reference, and the location prefixes test only its last "/" segment:
// "/Game/Data/UI/Logo" matches "/game/data/ui/", and "/Game/Mods/T_RallyWales_Map" matches
// "t_rallywales" through its last segment. Blank text is never stock.
bool is_stock_ui_texture(std::string_view reference) {
  std::string folded = ascii_lowercase(trim_white_space(reference));
  if (folded.empty()) return false;
  for (auto prefix : STOCK_UI_PATH_PREFIXES)
    if (folded.starts_with(prefix)) return true;
  std::size_t slash = folded.rfind('/');
  std::string_view last = slash == std::string::npos ? std::string_view(folded) : std::string_view(folded).substr(slash + 1);
  return std::any_of(STOCK_LOCATION_TEXTURE_PREFIXES.begin(), STOCK_LOCATION_TEXTURE_PREFIXES.end(),
                     [&](std::string_view prefix) { return last.starts_with(prefix); });
}

// Checks run in a fixed order: location art, loading screen, texture rows, the track's bindings,
// then each variant's bindings. The first failure is returned.
CoreResult<void> check_menu_card_art_rules(const MenuCard& card) {
  KDX_TRY(check_location_texture("location.logo", card.location.logo));
  KDX_TRY(check_location_texture("location.background", card.location.background));
  // The loading screen is optional and, unlike the location textures, a blank path is not refused
  // here.
  if (card.loading_screen && is_stock_ui_texture(card.loading_screen->package_path))
    return refused(fmt::format("menu_card.json loading_screen references forbidden stock UI texture '{}'",
                               cut_for_message(card.loading_screen->package_path)));
  CustomRows custom = KDX_TRY(collect_custom_rows(card.tracks_textures));
  KDX_TRY(check_track_bindings(card.track, custom));
  for (const auto& variant : card.variants) KDX_TRY(check_variant_bindings(variant, custom));
  return {};
}

CoreResult<void> check_menu_card_art(std::span<const std::uint8_t> bytes) {
  // Parsed twice on purpose: a syntax error surfaces through to_core_error as a JSON error, while
  // a well-formed document with the wrong shape becomes an invalid-manifest refusal below.
  auto well_formed = read_json_document<JsonValue>(bytes, [](JsonReader& r) { return r.read_value(); });
  if (!well_formed) return tl::unexpected(to_core_error(well_formed.error()));
  auto card = parse_menu_card(bytes);
  if (!card)
    return refused(fmt::format("menu_card.json rejected by custom menu art gate (pass --dev-smoke only for internal tests): {}",
                               card.error().message()));
  return check_menu_card_art_rules(*card);
}

// Works on the trimmed, lower-cased path, so the letter case of the path does not matter. For
// example, "/Game/Mods/X/Maps/L" leaves "mods/x/maps/l", which must start with one of the roots;
// starts_with is a plain prefix test.
CoreResult<void> check_level_package_path(std::string_view rally_id, std::string_view stage_id, const MenuCard& card) {
  std::string_view path = trim_white_space(card.level.package_path);
  auto refuse = [&](std::string text) { return tl::unexpected(CoreError::sandbox_rejected(std::move(text))); };
  // Refuses ".." anywhere, plus backslashes and colons, before any prefix test runs.
  if (contains_dot_dot(path) || path.find_first_of("\\:") != std::string_view::npos)
    return refuse(
        fmt::format("menu_card.json level.package_path '{}' contains unsafe path characters", cut_for_message(path)));
  std::string lower = ascii_lowercase(path);
  constexpr std::string_view game = "/game/";
  if (!lower.starts_with(game))
    return refuse(fmt::format("menu_card.json level.package_path '{}' must start with /Game/", cut_for_message(path)));
  auto roots = stage_package_roots(rally_id, stage_id, &card);
  std::string_view rest = std::string_view(lower).substr(game.size());
  for (const auto& root : roots)
    if (rest.starts_with(root)) return {};
  return refuse(fmt::format("menu_card.json level.package_path '{}' escapes allowed stage root {}", cut_for_message(path),
                            quoted_list(roots)));
}

}  // namespace kdx
