/*
 * Writes a MenuCard and its nested cards as JSON objects, using the member names the reader binds
 * and in the same order. Each object is opened with begin_object and closed with
 * json_pretty_end_object. serialize_menu_card drives the walk, calling the location, track and
 * variant helpers and the texture writers for each nested record. Unset optional members are
 * handled in three ways: some are left out, logo and background are written as null, and the
 * optional row strings go through write_json_field_opt_str.
 */
#include "core/json/writer.hpp"
#include "core/records/menu_card.hpp"

namespace kdx {
namespace {

// Shared by TextureEntry and by the menu card's level, which have the same four members, so both
// produce the same object shape.
void write_texture_members(JsonWriter& w, const std::string& row_name, const std::string& template_row,
                           const std::string& package_path, const std::string& asset_name) {
  w.begin_object();
  write_json_field_str(w, "row_name", row_name);
  write_json_field_str(w, "template_row", template_row);
  write_json_field_str(w, "package_path", package_path);
  write_json_field_str(w, "asset_name", asset_name);
  json_pretty_end_object(w);
}

// A texture member written as an object, or `null` when absent.
void write_json_field_opt_texture(JsonWriter& w, std::string_view key, const std::optional<TextureEntry>& entry) {
  w.key(key);
  if (entry)
    serialize_texture_entry(w, *entry);
  else
    w.write_null();
}

void serialize_location_card(JsonWriter& w, const LocationCard& c) {
  w.begin_object();
  write_json_field_str(w, "row_name", c.row_name);
  write_json_field_str(w, "template_row", c.template_row);
  // surface is written only when set, so from here write_json_field_surface never takes its null
  // branch.
  if (c.surface) write_json_field_surface(w, "surface", c.surface);
  write_json_field_str(w, "name", c.name);
  write_json_field_str(w, "history_and_trivia", c.history_and_trivia);
  write_json_field_opt_texture(w, "logo", c.logo);
  write_json_field_opt_texture(w, "background", c.background);
  json_pretty_end_object(w);
}

void serialize_track_card(JsonWriter& w, const TrackCard& c) {
  w.begin_object();
  write_json_field_str(w, "row_name", c.row_name);
  write_json_field_str(w, "template_row", c.template_row);
  write_json_field_str(w, "name", c.name);
  write_json_field_opt_str(w, "map_texture_row", c.map_texture_row);
  write_json_field_opt_str(w, "track_image_row", c.track_image_row);
  write_json_field_opt_str(w, "lobby_track_image_row", c.lobby_track_image_row);
  json_pretty_end_object(w);
}

void serialize_variant_card(JsonWriter& w, const VariantCard& c) {
  w.begin_object();
  write_json_field_str(w, "row_name", c.row_name);
  write_json_field_str(w, "template_row", c.template_row);
  write_json_field_str(w, "surface_template_row", c.surface_template_row);
  if (c.surface) write_json_field_surface(w, "surface", c.surface);
  write_json_field_str(w, "name", c.name);
  write_json_field_str(w, "stage_name", c.stage_name);
  // length_km, average_road_width_m and elevation_start_m go out as f32, matching the finite-float
  // reads; the elevation range and start coordinates go out as f64.
  write_json_field_f32(w, "length_km", c.length_km);
  write_json_field_f32(w, "average_road_width_m", c.average_road_width_m);
  write_json_field_f64(w, "elevation_min_m", c.elevation_min_m);
  write_json_field_f64(w, "elevation_max_m", c.elevation_max_m);
  write_json_field_f32(w, "elevation_start_m", c.elevation_start_m);
  write_json_field_f64(w, "start_lat", c.start_lat);
  write_json_field_f64(w, "start_lon", c.start_lon);
  // The sectors are written inline as a bare array of f32 values; an empty vector gives an empty
  // array.
  w.key("sectors_km");
  w.begin_array();
  for (float sector : c.sectors_km) w.write_f32(sector);
  w.end_array();
  write_json_field_opt_str(w, "variant_image_row", c.variant_image_row);
  write_json_field_opt_str(w, "lobby_variant_image_row", c.lobby_variant_image_row);
  write_json_field_opt_str(w, "map_small_row", c.map_small_row);
  write_json_field_opt_str(w, "elevation_map_row", c.elevation_map_row);
  json_pretty_end_object(w);
}

}  // namespace

void serialize_texture_entry(JsonWriter& w, const TextureEntry& e) {
  write_texture_members(w, e.row_name, e.template_row, e.package_path, e.asset_name);
}

void write_json_field_channel(JsonWriter& w, std::string_view key, ReleaseChannel channel) {
  // The channel goes out as the text release_channel_text gives for it; it has no unset case and
  // is always written.
  write_json_field_static_str(w, key, release_channel_text(channel));
}

void write_json_field_surface(JsonWriter& w, std::string_view key, std::optional<Surface> surface) {
  w.key(key);
  if (surface)
    w.write_string(surface_text(*surface));
  else
    w.write_null();
}

void serialize_menu_card(JsonWriter& w, const MenuCard& card) {
  w.begin_object();
  write_json_field_u32(w, "format_version", card.format_version);
  write_json_field_channel(w, "channel", card.channel);
  // The three approval members are left out entirely when unset, so the optional-string writer is
  // only reached with a value.
  if (card.menu_art_approved) write_json_field_bool(w, "menu_art_approved", *card.menu_art_approved);
  if (card.menu_art_approved_by) write_json_field_opt_str(w, "menu_art_approved_by", card.menu_art_approved_by);
  if (card.menu_art_approved_at_utc)
    write_json_field_opt_str(w, "menu_art_approved_at_utc", card.menu_art_approved_at_utc);
  if (card.surface) write_json_field_surface(w, "surface", card.surface);
  // Each key is written before its nested value because the serialize helpers write only the value
  // itself.
  w.key("level");
  write_texture_members(w, card.level.row_name, card.level.template_row, card.level.package_path,
                        card.level.asset_name);
  w.key("location");
  serialize_location_card(w, card.location);
  w.key("track");
  serialize_track_card(w, card.track);
  w.key("variants");
  w.begin_array();
  for (const auto& variant : card.variants) serialize_variant_card(w, variant);
  w.end_array();
  // tracks_textures is always written, as an empty array when there are none, while loading_screen
  // below is omitted when absent rather than written as null.
  w.key("tracks_textures");
  w.begin_array();
  for (const auto& texture : card.tracks_textures) serialize_texture_entry(w, texture);
  w.end_array();
  if (card.loading_screen) {
    w.key("loading_screen");
    serialize_texture_entry(w, *card.loading_screen);
  }
  json_pretty_end_object(w);
}

// Writes the key first, so this fits inside an object that another writer has already opened.
void write_json_field_menu_card(JsonWriter& w, std::string_view key, const MenuCard& card) {
  w.key(key);
  serialize_menu_card(w, card);
}

}  // namespace kdx
