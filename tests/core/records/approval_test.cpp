/*
 * Tests validate_menu_art_approval, check_contact_sheet and approved_date on in-memory
 * MenuArtApproval values. valid_approval builds a record that passes. Each case copies it, applies
 * one change, and expects either success or one exact ArtGateFailed reason. Validation stops at
 * the first failure, so the cases that break two things at once fix part of the check order: the
 * rally slug before the approver, map keys in byte order, and a key before its digest.
 */
#include "core/records/approval.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/byte_span.hpp"

namespace kdx {
namespace {

// 64 lowercase hex digits, the shape every digest field must have.
const std::string kDigest(64, 'a');

MenuArtApproval valid_approval() {
  MenuArtApproval a;
  a.schema = "kdx_menu_art_approval/1";
  a.stage_slug = "col_de_turini";
  a.rally_slug = "monte_carlo";
  a.approved_by = "Art Desk";
  a.approved_at_utc = "2026-12-01T20:15:00Z";
  a.hero_source = "maker_render";
  a.contact_sheet_sha256 = kDigest;
  // The rally map needs at least 2 entries and the stage map at least 6. This record holds exactly
  // those minimums, so removing any one entry fails.
  a.rally_art_sha256 = {{"logo.png", kDigest}, {"background.jpg", kDigest}};
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) a.stage_art_sha256[name] = kDigest;
  return a;
}

TEST(MenuArtApproval, ValidApprovalPasses) { EXPECT_TRUE(validate_menu_art_approval(valid_approval())); }

TEST(MenuArtApproval, ValidationReportsTheFirstFailureInOrder) {
  struct Case {
    const char* name;
    std::function<void(MenuArtApproval&)> change;
    std::string reason;  // empty: passes
  };
  // The tail shared by every forbidden hero_source message; the quoted value before it is the raw
  // field.
  const std::string forbidden_tail =
      "' (RBR screenshots and stock ACR hero images are not allowed for release builds)";
  // Length limits count bytes after surrounding whitespace is trimmed, including U+3000. A 64-byte
  // slug between blanks passes, while blanks alone count as empty. The approver limit is 128
  // bytes: 126 x plus the two-byte é makes 128 and passes, and 127 plus it makes 129 and fails. A
  // trailing tab is still reported as a control character. hero_source is refused regardless of
  // case or surrounding blanks, the empty value included, but the hyphenated spelling passes.
  // Every digest must be exactly 64 lowercase hex digits.
  const Case cases[] = {
      {"schema with trailing blank", [](auto& a) { a.schema += " "; },
       "unsupported approval schema 'kdx_menu_art_approval/1 ' (expected 'kdx_menu_art_approval/1')"},
      {"schema in capitals", [](auto& a) { a.schema = "KDX_MENU_ART_APPROVAL/1"; },
       "unsupported approval schema 'KDX_MENU_ART_APPROVAL/1' (expected 'kdx_menu_art_approval/1')"},
      {"slug of 64 bytes between blanks", [](auto& a) { a.stage_slug = "  " + std::string(64, 's') + "\u3000"; }, ""},
      {"slug of 65 bytes", [](auto& a) { a.stage_slug = std::string(65, 's'); },
       "approval field 'stage_slug' must be non-empty and <= 64 bytes"},
      {"slug of blanks", [](auto& a) { a.stage_slug = "   "; },
       "approval field 'stage_slug' must be non-empty and <= 64 bytes"},
      {"rally slug empty", [](auto& a) { a.rally_slug = ""; },
       "approval field 'rally_slug' must be non-empty and <= 64 bytes"},
      {"approver ending in a tab", [](auto& a) { a.approved_by = "Art Desk\t"; },
       "approval field 'approved_by' contains control characters"},
      {"approver with multi-byte characters at the limit", [](auto& a) { a.approved_by = std::string(126, 'x') + "\xC3\xA9"; },
       ""},
      {"approver over the limit by a multi-byte character", [](auto& a) { a.approved_by = std::string(127, 'x') + "\xC3\xA9"; },
       "approval field 'approved_by' must be non-empty and <= 128 bytes"},
      {"slug fault reported before approver fault",
       [](auto& a) {
         // Both fields are broken, but the DEL in the rally slug is what gets reported, so the
         // rally slug's checks come before the approver's.
         a.rally_slug = "bad\x7F";
         a.approved_by = "";
       },
       "approval field 'rally_slug' contains control characters"},
      {"time with DEL", [](auto& a) { a.approved_at_utc = "2026\x7F"; },
       "approval field 'approved_at_utc' contains control characters"},
      {"hero rbr in capitals", [](auto& a) { a.hero_source = "RBR"; }, "forbidden hero_source 'RBR" + forbidden_tail},
      {"hero stock between blanks", [](auto& a) { a.hero_source = " stock "; },
       "forbidden hero_source ' stock " + forbidden_tail},
      {"hero empty", [](auto& a) { a.hero_source = ""; }, "forbidden hero_source '" + forbidden_tail},
      {"hero rbr_screenshot", [](auto& a) { a.hero_source = "Rbr_Screenshot"; },
       "forbidden hero_source 'Rbr_Screenshot" + forbidden_tail},
      {"hero rbr-screenshot passes", [](auto& a) { a.hero_source = "rbr-screenshot"; }, ""},
      {"hero of 65 bytes", [](auto& a) { a.hero_source = std::string(65, 'h'); },
       "approval field 'hero_source' is invalid"},
      {"hero with DEL", [](auto& a) { a.hero_source = "photo\x7F"; }, "approval field 'hero_source' is invalid"},
      {"contact sheet digest in capitals", [](auto& a) { a.contact_sheet_sha256 = std::string(64, 'A'); },
       "approval field 'contact_sheet_sha256' must be 64 lowercase hex characters"},
      {"contact sheet digest of 63 digits", [](auto& a) { a.contact_sheet_sha256.pop_back(); },
       "approval field 'contact_sheet_sha256' must be 64 lowercase hex characters"},
      {"one rally art entry", [](auto& a) { a.rally_art_sha256.erase("logo.png"); },
       "rally_art_sha256 requires at least 2 entries, found 1"},
      {"five stage art entries", [](auto& a) { a.stage_art_sha256.erase("a.jpg"); },
       "stage_art_sha256 requires at least 6 entries, found 5"},
      {"rally art key ..", [](auto& a) { a.rally_art_sha256[".."] = kDigest; },
       "rally_art_sha256 contains invalid art filename '..'"},
      {"rally art key .", [](auto& a) { a.rally_art_sha256["."] = kDigest; },
       "rally_art_sha256 contains invalid art filename '.'"},
      {"rally art key empty", [](auto& a) { a.rally_art_sha256[""] = kDigest; },
       "rally_art_sha256 contains invalid art filename ''"},
      {"stage art key with slash", [](auto& a) { a.stage_art_sha256["x/y.jpg"] = kDigest; },
       "stage_art_sha256 contains invalid art filename 'x/y.jpg'"},
      {"stage art key with backslash and colon", [](auto& a) { a.stage_art_sha256["c:\\y.jpg"] = kDigest; },
       "stage_art_sha256 contains invalid art filename 'c:\\y.jpg'"},
      {"stage art key of 129 bytes", [](auto& a) { a.stage_art_sha256[std::string(129, 'k')] = kDigest; },
       "stage_art_sha256 contains invalid art filename '" + std::string(129, 'k') + "'"},
      {"stage art key of 128 bytes passes", [](auto& a) { a.stage_art_sha256[std::string(128, 'k')] = kDigest; }, ""},
      {"first bad key in byte order",
       [](auto& a) {
         // Keys are visited in byte order. 'B' (0x42) sorts before 'z' (0x7A), so 'B/b' is the key
         // named. A key may not be empty, '.' or '..', may not hold a slash or a
         // backslash-and-colon form, and may not exceed 128 bytes.
         a.stage_art_sha256["z/z"] = kDigest;
         a.stage_art_sha256["B/b"] = kDigest;
       },
       "stage_art_sha256 contains invalid art filename 'B/b'"},
      {"key checked before its digest",
       [](auto& a) { a.stage_art_sha256["0/0"] = "bad"; },
       "stage_art_sha256 contains invalid art filename '0/0'"},
      {"bad stage digest named with its key", [](auto& a) { a.stage_art_sha256["c.jpg"] = "C0FFEE"; },
       "approval field 'stage_art_sha256.c.jpg' must be 64 lowercase hex characters"},
      {"bad rally digest named with its key", [](auto& a) { a.rally_art_sha256["logo.png"] = std::string(64, 'g'); },
       "approval field 'rally_art_sha256.logo.png' must be 64 lowercase hex characters"},
  };
  // Each case starts from a fresh valid record, so changes never accumulate from one case to the
  // next.
  for (const auto& c : cases) {
    MenuArtApproval a = valid_approval();
    c.change(a);
    const auto result = validate_menu_art_approval(a);
    if (c.reason.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result) << c.name;
      // The whole error is compared, kind and text together.
      EXPECT_EQ(result.error(), CoreError::art_gate_failed(c.reason)) << c.name;
    }
  }
}

TEST(MenuArtApproval, ContactSheetIsHeldAgainstItsDigest) {
  // Only the SHA-256 of these bytes matters; check_contact_sheet never interprets them.
  const std::string sheet = "\xFF\xD8\xFF\xE0 not decoded, only hashed";
  MenuArtApproval a = valid_approval();
  a.contact_sheet_sha256 = sha256_hex(sheet);
  EXPECT_TRUE(check_contact_sheet(a, test::byte_span(sheet)));

  // An empty sheet gets its own message rather than a digest mismatch.
  const auto empty = check_contact_sheet(a, {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "menu art approval gate failed: contact_sheet_menu_art.jpg is empty");

  std::string changed = sheet;
  // Flipping the lowest bit of the last byte changes the digest. The message then quotes both the
  // expected and the actual digest.
  changed.back() ^= 1;
  const auto mismatch = check_contact_sheet(a, test::byte_span(changed));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text, "contact_sheet_menu_art.jpg SHA-256 mismatch: approval expects " +
                                       a.contact_sheet_sha256 + ", got " + sha256_hex(changed) +
                                       " (re-generate and re-approve contact sheet)");
}

TEST(MenuArtApproval, ApprovedDateIsTheDatePartWithoutCuttingACharacter) {
  struct Case {
    std::string stored;
    std::string_view date;
  };
  // Values are trimmed first. A thirteen-byte value with no dashes comes back whole. When ten
  // bytes would split a character, the cut falls back to the character boundary, nine bytes in the
  // last case.
  const Case cases[] = {
      {"2026-12-01T20:15:00Z", "2026-12-01"},
      {"  2026-12-01T20:15:00Z\n", "2026-12-01"},
      {"2026-12-01", "2026-12-01"},
      {" yesterday ", "yesterday"},
      {"20261201T2015", "20261201T2015"},
      {"", ""},
      {"2026-12-0\xC3\xA9 later", "2026-12-0"},  // the tenth byte starts a two-byte character
  };
  for (const auto& c : cases) {
    MenuArtApproval a;
    a.approved_at_utc = c.stored;
    EXPECT_EQ(a.approved_date(), c.date) << c.stored;
  }
}

}  // namespace
}  // namespace kdx
