#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "core/json/error.hpp"
#include "registry/menu_card.hpp"

namespace kdx {

class JsonReader;
class JsonWriter;

// The text forms of the two enumerations, as the records store them.
std::string_view surface_text(Surface surface);
std::string_view release_channel_text(ReleaseChannel channel);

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
