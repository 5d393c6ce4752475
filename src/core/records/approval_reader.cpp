/*
 * Reads a menu-art approval from JSON and, on the public parse path, validates it. read_json_value
 * binds all nine members to their keys as required; visit_menu_art_approval and
 * deserialize_opt_menu_art_approval wrap it for a plain or optional result, and
 * parse_menu_art_approval reads a whole document, rewraps any reading failure as an art-gate error
 * and then runs validate_menu_art_approval.
 */
#include "core/json/reader.hpp"
#include "core/records/approval.hpp"

namespace kdx {

JsonStatus read_json_value(JsonReader& r, MenuArtApproval& a) {
  return r.read_record("struct MenuArtApproval",
                       {
                           json_field("schema", JsonPresence::Required, a.schema),
                           json_field("stage_slug", JsonPresence::Required, a.stage_slug),
                           json_field("rally_slug", JsonPresence::Required, a.rally_slug),
                           json_field("approved_by", JsonPresence::Required, a.approved_by),
                           json_field("approved_at_utc", JsonPresence::Required, a.approved_at_utc),
                           json_field("hero_source", JsonPresence::Required, a.hero_source),
                           json_field("contact_sheet_sha256", JsonPresence::Required, a.contact_sheet_sha256),
                           json_field("rally_art_sha256", JsonPresence::Required, a.rally_art_sha256),
                           json_field("stage_art_sha256", JsonPresence::Required, a.stage_art_sha256),
                       });
}

JsonResult<MenuArtApproval> visit_menu_art_approval(JsonReader& r) {
  MenuArtApproval approval;
  KDX_TRY(read_json_value(r, approval));
  return approval;
}

JsonResult<std::optional<MenuArtApproval>> deserialize_opt_menu_art_approval(JsonReader& r) {
  std::optional<MenuArtApproval> approval;
  // An optional cannot bind to the MenuArtApproval& overload above, so this call resolves to a
  // read_json_value overload for std::optional.
  KDX_TRY(read_json_value(r, approval));
  return approval;
}

CoreResult<MenuArtApproval> parse_menu_art_approval(std::span<const std::uint8_t> bytes) {
  auto approval = read_json_document<MenuArtApproval>(bytes, visit_menu_art_approval);
  if (!approval)
    return tl::unexpected(CoreError::art_gate_failed("malformed menu_art_approval.json: " + approval.error().message()));
  // Validation runs only on a record that read completely, and its error passes through unchanged.
  KDX_TRY(validate_menu_art_approval(*approval));
  // Moving out of the result hands over the strings and maps without copying them.
  return std::move(*approval);
}

}  // namespace kdx
