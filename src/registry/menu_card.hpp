#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The menu card records as plain data. The registry merge turns them into menu rows; reading and
// writing their JSON form belongs to the records of the core library.

namespace kdx {

// The surface of a stage, location or variant: "tarmac", "gravel", "snow".
enum class Surface { Tarmac, Gravel, Snow };

// The channel of a pack: "release", "draft". A card without a channel is a release.
enum class ReleaseChannel { Release, Draft };

// One texture row: the row added, the stock row cloned and the texture it points to.
struct TextureEntry {
  std::string row_name;
  std::string template_row;
  std::string package_path;
  std::string asset_name;
  bool operator==(const TextureEntry&) const = default;
};

struct LevelCard {
  std::string row_name;
  std::string template_row;
  std::string package_path;
  std::string asset_name;
  bool operator==(const LevelCard&) const = default;
};

struct LocationCard {
  std::string row_name;      // the location key of the merge, compared as exact bytes
  std::string template_row;  // may be empty: the merge then picks a stock row by surface
  std::optional<Surface> surface;
  std::string name;
  std::string history_and_trivia;
  std::optional<TextureEntry> logo;
  std::optional<TextureEntry> background;
  bool operator==(const LocationCard&) const = default;
};

struct TrackCard {
  std::string row_name;
  std::string template_row;
  std::string name;
  std::optional<std::string> map_texture_row;
  std::optional<std::string> track_image_row;
  std::optional<std::string> lobby_track_image_row;
  bool operator==(const TrackCard&) const = default;
};

// One stage variant. The mix of float widths is part of the stored form.
struct VariantCard {
  std::string row_name;
  std::string template_row;
  std::string surface_template_row;  // may be empty
  std::optional<Surface> surface;
  std::string name;
  std::string stage_name;
  float length_km = 0;
  float average_road_width_m = 0;
  double elevation_min_m = 0;
  double elevation_max_m = 0;
  float elevation_start_m = 0;
  double start_lat = 0;
  double start_lon = 0;
  std::vector<float> sectors_km;
  std::optional<std::string> variant_image_row;
  std::optional<std::string> lobby_variant_image_row;
  std::optional<std::string> map_small_row;
  std::optional<std::string> elevation_map_row;
  bool operator==(const VariantCard&) const = default;
};

// How one stage is shown in the game's menus ("menu_card.json", and the `menu_card` member of
// an installed-stage record).
struct MenuCard {
  std::uint32_t format_version = 0;
  ReleaseChannel channel = ReleaseChannel::Release;
  std::optional<bool> menu_art_approved;
  std::optional<std::string> menu_art_approved_by;
  std::optional<std::string> menu_art_approved_at_utc;
  std::optional<Surface> surface;
  LevelCard level;
  LocationCard location;
  TrackCard track;
  std::vector<VariantCard> variants;
  std::vector<TextureEntry> tracks_textures;
  std::optional<TextureEntry> loading_screen;
  bool operator==(const MenuCard&) const = default;
};

}  // namespace kdx
