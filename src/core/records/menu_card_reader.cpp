/*
 * Reads menu-card JSON into the MenuCard record and its nested cards. Each read_json_value
 * overload hands JsonReader::read_record a list of member bindings, and nested members such as
 * level or variants are bound with json_field like plain ones. parse_menu_card is the entry point:
 * it passes the bytes to read_json_document with visit_menu_card, which fills a
 * default-constructed MenuCard. Three VariantCard members and every sectors_km element go through
 * read_finite_f32 rather than the generic binding. The two enums are read by name from fixed
 * lists.
 */
#include <cmath>

#include "core/json/reader.hpp"
#include "core/records/menu_card.hpp"

namespace kdx {
namespace {

// A number beyond the 32-bit range would become an infinity, which the writer stores as `null`
// and no reader accepts back; such a member is refused here instead.
JsonStatus read_finite_f32(JsonReader& r, float& out) {
  // KDX_TRY gives back the float or leaves with the read error; out is written only after the
  // finiteness test, so a refused number leaves it untouched.
  const float value = KDX_TRY(r.read_f32());
  // For example, 1e39 is above the largest float, about 3.4e38, so it reads as infinity and is
  // refused here; NaN fails the same test.
  if (!std::isfinite(value)) return tl::unexpected(r.error_here("number out of range for f32"));
  out = value;
  return {};
}

// Binds a Required member through read_finite_f32; the lambda holds a reference to destination, so
// the bound variable must outlive the read_record call that uses it.
JsonField f32_field(std::string_view name, float& destination) {
  return {name, JsonPresence::Required, [&destination](JsonReader& r) { return read_finite_f32(r, destination); }};
}

JsonStatus read_f32_list(JsonReader& r, std::vector<float>& out) {
  // Clearing first keeps earlier contents out of the result; if an element fails, the values read
  // before it stay in out.
  out.clear();
  return r.read_array("a sequence", [&out](JsonReader& element) -> JsonStatus {
    float value = 0;
    KDX_TRY(read_finite_f32(element, value));
    out.push_back(value);
    return {};
  });
}

// TextureEntry and LevelCard share these four required members, so both overloads bind them here
// and differ only in the `expected` label.
JsonStatus read_texture_members(JsonReader& r, std::string_view expected, std::string& row_name, std::string& template_row,
                                std::string& package_path, std::string& asset_name) {
  return r.read_record(expected, {
                                     json_field("row_name", JsonPresence::Required, row_name),
                                     json_field("template_row", JsonPresence::Required, template_row),
                                     json_field("package_path", JsonPresence::Required, package_path),
                                     json_field("asset_name", JsonPresence::Required, asset_name),
                                 });
}

}  // namespace

JsonStatus read_json_value(JsonReader& r, Surface& out) {
  // The index read_enum gives is cast straight to Surface, so each name must sit at the position
  // of its enumerator's value.
  out = static_cast<Surface>(KDX_TRY(r.read_enum({"tarmac", "gravel", "snow"})));
  return {};
}

JsonStatus read_json_value(JsonReader& r, ReleaseChannel& out) {
  // The same positional rule maps "release" and "draft" onto ReleaseChannel.
  out = static_cast<ReleaseChannel>(KDX_TRY(r.read_enum({"release", "draft"})));
  return {};
}

JsonStatus read_json_value(JsonReader& r, TextureEntry& e) {
  return read_texture_members(r, "struct TextureEntry", e.row_name, e.template_row, e.package_path, e.asset_name);
}

JsonStatus read_json_value(JsonReader& r, LevelCard& c) {
  return read_texture_members(r, "struct LevelCard", c.row_name, c.template_row, c.package_path, c.asset_name);
}

JsonStatus read_json_value(JsonReader& r, LocationCard& c) {
  // Three members are Required; surface, logo and background are Optional and template_row is
  // Defaulted, whereas TrackCard requires its template_row.
  return r.read_record("struct LocationCard",
                       {
                           json_field("row_name", JsonPresence::Required, c.row_name),
                           json_field("template_row", JsonPresence::Defaulted, c.template_row),
                           json_field("surface", JsonPresence::Optional, c.surface),
                           json_field("name", JsonPresence::Required, c.name),
                           json_field("history_and_trivia", JsonPresence::Required, c.history_and_trivia),
                           json_field("logo", JsonPresence::Optional, c.logo),
                           json_field("background", JsonPresence::Optional, c.background),
                       });
}

JsonStatus read_json_value(JsonReader& r, TrackCard& c) {
  return r.read_record("struct TrackCard",
                       {
                           json_field("row_name", JsonPresence::Required, c.row_name),
                           json_field("template_row", JsonPresence::Required, c.template_row),
                           json_field("name", JsonPresence::Required, c.name),
                           json_field("map_texture_row", JsonPresence::Optional, c.map_texture_row),
                           json_field("track_image_row", JsonPresence::Optional, c.track_image_row),
                           json_field("lobby_track_image_row", JsonPresence::Optional, c.lobby_track_image_row),
                       });
}

JsonStatus read_json_value(JsonReader& r, VariantCard& c) {
  // length_km, average_road_width_m, elevation_start_m and sectors_km go through the finite-float
  // readers; elevation_min_m, elevation_max_m, start_lat and start_lon use the generic binding.
  return r.read_record(
      "struct VariantCard",
      {
          json_field("row_name", JsonPresence::Required, c.row_name),
          json_field("template_row", JsonPresence::Required, c.template_row),
          json_field("surface_template_row", JsonPresence::Defaulted, c.surface_template_row),
          json_field("surface", JsonPresence::Optional, c.surface),
          json_field("name", JsonPresence::Required, c.name),
          json_field("stage_name", JsonPresence::Required, c.stage_name),
          f32_field("length_km", c.length_km),
          f32_field("average_road_width_m", c.average_road_width_m),
          json_field("elevation_min_m", JsonPresence::Required, c.elevation_min_m),
          json_field("elevation_max_m", JsonPresence::Required, c.elevation_max_m),
          f32_field("elevation_start_m", c.elevation_start_m),
          json_field("start_lat", JsonPresence::Required, c.start_lat),
          json_field("start_lon", JsonPresence::Required, c.start_lon),
          {"sectors_km", JsonPresence::Required, [&c](JsonReader& sectors) { return read_f32_list(sectors, c.sectors_km); }},
          json_field("variant_image_row", JsonPresence::Optional, c.variant_image_row),
          json_field("lobby_variant_image_row", JsonPresence::Optional, c.lobby_variant_image_row),
          json_field("map_small_row", JsonPresence::Optional, c.map_small_row),
          json_field("elevation_map_row", JsonPresence::Optional, c.elevation_map_row),
      });
}

JsonStatus read_json_value(JsonReader& r, MenuCard& c) {
  // format_version, level, location, track and variants must be present; the nested records are
  // read through their own bindings.
  return r.read_record("struct MenuCard",
                       {
                           json_field("format_version", JsonPresence::Required, c.format_version),
                           json_field("channel", JsonPresence::Defaulted, c.channel),
                           json_field("menu_art_approved", JsonPresence::Optional, c.menu_art_approved),
                           json_field("menu_art_approved_by", JsonPresence::Optional, c.menu_art_approved_by),
                           json_field("menu_art_approved_at_utc", JsonPresence::Optional, c.menu_art_approved_at_utc),
                           json_field("surface", JsonPresence::Optional, c.surface),
                           json_field("level", JsonPresence::Required, c.level),
                           json_field("location", JsonPresence::Required, c.location),
                           json_field("track", JsonPresence::Required, c.track),
                           json_field("variants", JsonPresence::Required, c.variants),
                           json_field("tracks_textures", JsonPresence::Defaulted, c.tracks_textures),
                           json_field("loading_screen", JsonPresence::Optional, c.loading_screen),
                       });
}

// Reads into a fresh MenuCard and returns it only when the whole record succeeds, so a failed read
// yields no partly filled card.
JsonResult<MenuCard> visit_menu_card(JsonReader& r) {
  MenuCard card;
  KDX_TRY(read_json_value(r, card));
  return card;
}

JsonResult<MenuCard> parse_menu_card(std::span<const std::uint8_t> bytes) {
  return read_json_document<MenuCard>(bytes, visit_menu_card);
}

}  // namespace kdx
