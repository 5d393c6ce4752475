#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/error.hpp"

namespace kdx {

class JsonReader;
class JsonWriter;

inline constexpr std::string_view MENU_ART_APPROVAL_SCHEMA = "kdx_menu_art_approval/1";

// Hero image sources refused for release builds, compared trimmed and ASCII lower-cased.
inline constexpr std::array<std::string_view, 3> FORBIDDEN_HERO_SOURCES = {"rbr", "stock", "rbr_screenshot"};

// The approval of a pack's menu art ("meta/menu_art_approval.json"). Texts stay as read.
struct MenuArtApproval {
  std::string schema;
  std::string stage_slug;
  std::string rally_slug;
  std::string approved_by;
  std::string approved_at_utc;
  std::string hero_source;
  std::string contact_sheet_sha256;
  std::map<std::string, std::string> rally_art_sha256;  // art file name -> SHA-256 hex
  std::map<std::string, std::string> stage_art_sha256;

  // approval_date_text of approved_at_utc: a view into the record.
  std::string_view approved_date() const;

  bool operator==(const MenuArtApproval&) const = default;
};

// The date of an approval time stamp: the text trimmed, then its first 10 bytes when it has
// hyphens at bytes 4 and 7, else the whole trimmed text. A view into `approved_at_utc` that never
// cuts a UTF-8 character.
std::string_view approval_date_text(std::string_view approved_at_utc);

// The form rules of an approval, first failure only, as CoreError::ArtGateFailed.
CoreResult<void> validate_menu_art_approval(const MenuArtApproval& approval);

// `value` must be 64 lower-case hexadecimal digits; `label` names it in the message.
CoreResult<void> check_approval_sha256_hex(std::string_view label, std::string_view value);

// `key` must be a bare art file name; `map_name` names the map in the message.
CoreResult<void> check_art_filename(std::string_view map_name, std::string_view key);

// The contact sheet must be non-empty and hash to the approval's contact_sheet_sha256.
CoreResult<void> check_contact_sheet(const MenuArtApproval& approval, std::span<const std::uint8_t> sheet);

// Reads and validates "meta/menu_art_approval.json"; a reading failure is
// "malformed menu_art_approval.json: {reader message}". All failures are ArtGateFailed.
CoreResult<MenuArtApproval> parse_menu_art_approval(std::span<const std::uint8_t> bytes);

// Reading without validation (the installed-stage record keeps an approval already checked):
// all nine members required; the art maps keep the later value of a repeated key.
JsonStatus read_json_value(JsonReader& r, MenuArtApproval& out);
JsonResult<MenuArtApproval> visit_menu_art_approval(JsonReader& r);
JsonResult<std::optional<MenuArtApproval>> deserialize_opt_menu_art_approval(JsonReader& r);

// Writing: all nine members, the art maps in ascending key order.
void serialize_menu_art_approval(JsonWriter& w, const MenuArtApproval& approval);
void write_json_field_opt_approval(JsonWriter& w, std::string_view key, const std::optional<MenuArtApproval>& approval);

}  // namespace kdx
