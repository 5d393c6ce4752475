/*
 * Validates a menu-art approval field by field, stopping at the first broken rule and reporting it
 * as an art-gate failure, and checks a contact sheet's bytes against the approval's recorded
 * SHA-256. validate_menu_art_approval runs the checks in a fixed order: schema, four
 * length-bounded texts, hero source, contact-sheet digest, then the two art maps, whose keys must
 * be bare file names and whose values must be lower-case hex digests. Every private check builds
 * its failure through `refused`, so all failures carry the same error kind.
 */
#include "core/records/approval.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {
namespace {

// The cast to unsigned char keeps bytes 0x80 and above, as found in UTF-8 text, from turning
// negative and being refused; only bytes below 0x20 and DEL count.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

tl::unexpected<CoreError> refused(std::string detail) {
  return tl::unexpected(CoreError::art_gate_failed(std::move(detail)));
}

// The length bound applies to the trimmed text, so "  ab  " counts as 2 bytes, but the
// control-character scan looks at the value as given, so a control byte anywhere, padding
// included, is still refused.
CoreResult<void> check_bounded_field(std::string_view name, std::string_view value, std::size_t limit) {
  const std::size_t trimmed = trim_white_space(value).size();
  if (trimmed == 0 || trimmed > limit)
    return refused(fmt::format("approval field '{}' must be non-empty and <= {} bytes", name, limit));
  if (has_control_character(value)) return refused(fmt::format("approval field '{}' contains control characters", name));
  return {};
}

// The forbidden-list test runs on the trimmed, ASCII lower-cased text, so " Stock " matches
// "stock", and an empty or all-white-space source gets the same message; the size and control-byte
// limits come after, on the untrimmed text.
CoreResult<void> check_hero_source(std::string_view hero_source) {
  const std::string folded = ascii_lowercase(trim_white_space(hero_source));
  const bool forbidden = folded.empty() || std::find(FORBIDDEN_HERO_SOURCES.begin(), FORBIDDEN_HERO_SOURCES.end(),
                                                     folded) != FORBIDDEN_HERO_SOURCES.end();
  if (forbidden)
    return refused(fmt::format(
        "forbidden hero_source '{}' (RBR screenshots and stock ACR hero images are not allowed for release builds)",
        cut_for_message(hero_source)));
  if (hero_source.size() > 64 || has_control_character(hero_source))
    return refused("approval field 'hero_source' is invalid");
  return {};
}

// Too few entries is reported before any key is read; otherwise entries are checked in ascending
// key order and the first bad key or digest stops the scan, its digest labelled "map.key", e.g.
// "stage_art_sha256.hero.jpg".
CoreResult<void> check_art_map(std::string_view map_name, const std::map<std::string, std::string>& map,
                               std::size_t minimum) {
  if (map.size() < minimum)
    return refused(fmt::format("{} requires at least {} entries, found {}", map_name, minimum, map.size()));
  for (const auto& [key, digest] : map) {
    KDX_TRY(check_art_filename(map_name, key));
    KDX_TRY(check_approval_sha256_hex(fmt::format("{}.{}", map_name, cut_for_message(key)), digest));
  }
  return {};
}

}  // namespace

// Example: a trimmed "YYYY-MM-DDThh:mm:ssZ" has '-' at bytes 4 and 7, so only "YYYY-MM-DD" is
// returned; a text shorter than 10 bytes comes back whole.
std::string_view approval_date_text(std::string_view approved_at_utc) {
  const std::string_view trimmed = trim_white_space(approved_at_utc);
  if (trimmed.size() >= 10 && trimmed[4] == '-' && trimmed[7] == '-') return utf8_prefix(trimmed, 10);
  return trimmed;
}

std::string_view MenuArtApproval::approved_date() const { return approval_date_text(approved_at_utc); }

// Exactly 64 bytes, each 0-9 or a-f: an upper-case digit or a 63-byte value is refused.
CoreResult<void> check_approval_sha256_hex(std::string_view label, std::string_view value) {
  const bool lower_hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                         });
  if (!lower_hex) return refused(fmt::format("approval field '{}' must be 64 lowercase hex characters", label));
  return {};
}

// A key must be 1 to 128 bytes with no '/', '\\', ':' or control byte, and not exactly "." or
// ".."; so "a/b.png" and ".." fail while "..png" passes.
CoreResult<void> check_art_filename(std::string_view map_name, std::string_view key) {
  const bool valid = !key.empty() && key.size() <= 128 && key != "." && key != ".." &&
                     key.find_first_of("/\\:") == std::string_view::npos && !has_control_character(key);
  if (!valid) return refused(fmt::format("{} contains invalid art filename '{}'", map_name, cut_for_message(key)));
  return {};
}

// The first failing check is the one reported, so a record with a wrong schema and a bad slug
// names only the schema; rally art needs at least 2 entries and stage art at least 6.
CoreResult<void> validate_menu_art_approval(const MenuArtApproval& a) {
  if (a.schema != MENU_ART_APPROVAL_SCHEMA)
    return refused(fmt::format("unsupported approval schema '{}' (expected '{}')", cut_for_message(a.schema),
                               MENU_ART_APPROVAL_SCHEMA));
  KDX_TRY(check_bounded_field("stage_slug", a.stage_slug, 64));
  KDX_TRY(check_bounded_field("rally_slug", a.rally_slug, 64));
  KDX_TRY(check_bounded_field("approved_by", a.approved_by, 128));
  KDX_TRY(check_bounded_field("approved_at_utc", a.approved_at_utc, 64));
  KDX_TRY(check_hero_source(a.hero_source));
  KDX_TRY(check_approval_sha256_hex("contact_sheet_sha256", a.contact_sheet_sha256));
  KDX_TRY(check_art_map("rally_art_sha256", a.rally_art_sha256, 2));
  KDX_TRY(check_art_map("stage_art_sha256", a.stage_art_sha256, 6));
  return {};
}

// Emptiness is tested before hashing, so an empty sheet gets its own message rather than a digest
// mismatch.
CoreResult<void> check_contact_sheet(const MenuArtApproval& approval, std::span<const std::uint8_t> sheet) {
  if (sheet.empty()) return refused("contact_sheet_menu_art.jpg is empty");
  const std::string actual = sha256_hex(sheet);
  if (actual != approval.contact_sheet_sha256)
    return refused(fmt::format(
        "contact_sheet_menu_art.jpg SHA-256 mismatch: approval expects {}, got {} (re-generate and re-approve contact "
        "sheet)",
        approval.contact_sheet_sha256, actual));
  return {};
}

}  // namespace kdx
