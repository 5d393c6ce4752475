#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "core/json/error.hpp"

namespace kdx {

class JsonReader;
class JsonWriter;

// The surface of a stage, location or variant: "tarmac", "gravel", "snow".
enum class Surface { Tarmac, Gravel, Snow };

// The channel of a pack: "release", "draft". A card without a channel is a release.
enum class ReleaseChannel { Release, Draft };

std::string_view surface_text(Surface surface);
std::string_view release_channel_text(ReleaseChannel channel);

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

// Reading. Records are objects (members in any order, unknown keys skipped) or arrays of their
// values in declaration order; enumerations are their exact text or an object whose only member
// is that text with the value null. A 32-bit float member beyond the 32-bit range is refused.
JsonStatus read_json_value(JsonReader& r, Surface& out);
JsonStatus read_json_value(JsonReader& r, ReleaseChannel& out);
JsonStatus read_json_value(JsonReader& r, TextureEntry& out);
JsonStatus read_json_value(JsonReader& r, LevelCard& out);
JsonStatus read_json_value(JsonReader& r, LocationCard& out);
JsonStatus read_json_value(JsonReader& r, TrackCard& out);
JsonStatus read_json_value(JsonReader& r, VariantCard& out);
JsonStatus read_json_value(JsonReader& r, MenuCard& out);
JsonResult<MenuCard> visit_menu_card(JsonReader& r);
// The bytes of "menu_card.json": one card, then only white space.
JsonResult<MenuCard> parse_menu_card(std::span<const std::uint8_t> bytes);

// Writing, in declaration order: the card's three menu-art members, its surface and its loading
// screen only when present; a location's logo and background and the optional rows of a track
// or variant as `null` when absent; a surface of a location or variant only when present.
void serialize_texture_entry(JsonWriter& w, const TextureEntry& entry);
void serialize_menu_card(JsonWriter& w, const MenuCard& card);
void write_json_field_channel(JsonWriter& w, std::string_view key, ReleaseChannel channel);
void write_json_field_surface(JsonWriter& w, std::string_view key, std::optional<Surface> surface);
void write_json_field_menu_card(JsonWriter& w, std::string_view key, const MenuCard& card);

}  // namespace kdx
