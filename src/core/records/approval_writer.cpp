/*
 * Writes a menu-art approval as a JSON object, members in the order the reader lists them, or null
 * for an absent optional approval.
 */
#include "core/json/writer.hpp"
#include "core/records/approval.hpp"

namespace kdx {

void serialize_menu_art_approval(JsonWriter& w, const MenuArtApproval& a) {
  w.begin_object();
  write_json_field_str(w, "schema", a.schema);
  write_json_field_str(w, "stage_slug", a.stage_slug);
  write_json_field_str(w, "rally_slug", a.rally_slug);
  write_json_field_str(w, "approved_by", a.approved_by);
  write_json_field_str(w, "approved_at_utc", a.approved_at_utc);
  write_json_field_str(w, "hero_source", a.hero_source);
  write_json_field_str(w, "contact_sheet_sha256", a.contact_sheet_sha256);
  write_json_field_sha256_map(w, "rally_art_sha256", a.rally_art_sha256);
  write_json_field_sha256_map(w, "stage_art_sha256", a.stage_art_sha256);
  json_pretty_end_object(w);
}

// The key goes out before the branch, so an absent approval yields "key": null rather than a
// missing member.
void write_json_field_opt_approval(JsonWriter& w, std::string_view key, const std::optional<MenuArtApproval>& approval) {
  w.key(key);
  if (approval)
    serialize_menu_art_approval(w, *approval);
  else
    w.write_null();
}

}  // namespace kdx
