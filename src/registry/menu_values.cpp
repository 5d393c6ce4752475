/*
 * Builds the property values that new menu rows are made of, and works out which surface a stage
 * belongs to. The text, row-reference and asset-path builders intern their names into the given
 * table's package, so a value must go into the same table it was built against. The surface lookup
 * tries the card's explicit fields first, then matches words in template row names, and falls back
 * to tarmac last.
 */
#include "registry/menu_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

SurfaceRows surface_rows(Surface surface) {
  switch (surface) {
    case Surface::Gravel: return {"Wales", "WelesS4HafrenSouthFullForward", "WalesS4HafrenSouth"};
    case Surface::Snow: return {"Sweden", "SwedenS1VargasenFullForward", "SwedenS1Vargasen"};
    // Tarmac leaves the switch and shares the closing return with any value not listed, so every
    // such value gets the Alsace rows.
    case Surface::Tarmac: break;
  }
  return {"Alsace", "AlsaceS2MunsterFullForward", "Munster"};
}

PropertyValue make_stable_text(std::string_view text) {
  std::string keyed = "kdx:";
  keyed.append(text);
  // The digest covers the prefix and the text together: for the text "Col" it is taken over
  // "kdx:Col", so equal texts always get equal keys.
  std::string key = to_hex(md5_of_bytes({reinterpret_cast<const std::uint8_t*>(keyed.data()), keyed.size()}));
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The namespace is an empty but present string; TextBase compares an absent namespace as
  // different.
  return PropertyValue::TextBase{0, std::string(), std::move(key), std::string(text)};
}

PropertyValue make_row_ref(MenuTable& table, std::string_view sub_table, std::string_view row) {
  const FName sub_table_name{table.package.intern_name(sub_table), 0};
  const FName row_name{table.package.intern_name(row), 0};
  return PropertyValue::Struct{{StructField{0, PropertyValue::Name{sub_table_name}},
                                StructField{1, PropertyValue::Name{row_name}}}};
}

PropertyValue make_asset_path(MenuTable& table, std::string_view package_path, std::string_view asset_name) {
  PropertyValue::SoftObjectPath path;
  path.package = FName{table.package.intern_name(package_path), 0};
  path.asset = FName{table.package.intern_name(asset_name), 0};
  return path;
}

RegistryResult<void> add_asset_row(MenuTable& table, std::string_view row_name, std::string_view template_row,
                                   std::string_view package_path, std::string_view asset_name) {
  // A missing template row returns its error here, before anything is added to the table.
  StructFields fields = KDX_TRY(table.clone_template_row(template_row));
  set_struct_field(fields, 0, make_asset_path(table, package_path, asset_name));
  return table.add_row(row_name, std::move(fields));
}

RegistryResult<void> add_texture_row(MenuTable& table, const TextureEntry& entry) {
  return add_asset_row(table, entry.row_name, entry.template_row, entry.package_path, entry.asset_name);
}

std::optional<Surface> classify_surface(std::string_view name) {
  struct Group {
    Surface surface;
    std::array<std::string_view, 5> words;
  };
  // Groups with fewer than five words are padded with empty views, which the loop must skip
  // because finding an empty string returns 0 and would match every name. Groups are tried in
  // order, so "snow gravel" gives Gravel, and any substring counts, so "Munster2" gives Tarmac.
  static constexpr std::array<Group, 3> kGroups = {{
      {Surface::Gravel, {"wales", "weles", "greece", "gravel"}},
      {Surface::Snow, {"sweden", "livigno", "snow"}},
      {Surface::Tarmac, {"alsace", "montecarlo", "munster", "saverne", "tarmac"}},
  }};
  const std::string folded = ascii_lowercase(name);
  for (const Group& group : kGroups)
    for (std::string_view word : group.words)
      if (!word.empty() && folded.find(word) != std::string::npos) return group.surface;
  return std::nullopt;
}

std::optional<Surface> find_stage_surface(const MenuCard& card) {
  if (card.surface) return card.surface;
  if (card.location.surface) return card.location.surface;
  // Only the first variant is consulted; later variants never decide the surface.
  if (!card.variants.empty()) {
    const VariantCard& first = card.variants.front();
    if (first.surface) return first.surface;
    if (auto surface = classify_surface(first.surface_template_row)) return surface;
  }
  return classify_surface(card.location.template_row);
}

Surface resolve_stage_surface(const MenuCard& card) { return find_stage_surface(card).value_or(Surface::Tarmac); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace kdx
