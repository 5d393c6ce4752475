/*
 * Tests validate_archive_path, which sorts an archive entry name into a PackEntryKind or refuses
 * it with a message naming the rule it breaks. Also tests the helpers is_windows_reserved_name and
 * contains_dot_dot. Accepted and refused names are tables run in a loop, so covering a new rule
 * means adding a row.
 */
#include "core/pack/archive_path.hpp"

#include <gtest/gtest.h>

namespace kdx {
namespace {

struct KindCase {
  std::string name;
  PackEntryKind kind;
};

TEST(ArchivePath, AcceptedNamesGetTheirKind) {
  // Fixed names match exactly and case-sensitively: under META/ or art/ the contact sheet is only
  // a media image. Payload extensions match in any case and at any depth. Device names are judged
  // per segment, so com0, con1, lpt10 and a leading space pass. The last row is 256 bytes, the
  // largest length accepted.
  const KindCase cases[] = {
      {"manifest.json", PackEntryKind::Manifest},
      {"signature.sig", PackEntryKind::Signature},
      {"menu_card.json", PackEntryKind::MenuCard},
      {"meta/menu_art_approval.json", PackEntryKind::MenuArtApproval},
      {"meta/contact_sheet_menu_art.jpg", PackEntryKind::ContactSheet},
      {"META/contact_sheet_menu_art.jpg", PackEntryKind::MediaImage},
      {"art/contact_sheet_menu_art.jpg", PackEntryKind::MediaImage},
      {"stage/zz_kdx_r_s_P.utoc", PackEntryKind::Payload},
      {"stage/ZZ_KDX_R_S_P.UTOC", PackEntryKind::Payload},
      {"x.pak", PackEntryKind::Payload},
      {"a/b.ucas", PackEntryKind::Payload},
      {"meta/hero.WEBP", PackEntryKind::MediaImage},
      {"meta/a.jpeg", PackEntryKind::MediaImage},
      {"meta/com0.png", PackEntryKind::MediaImage},
      {"meta/ con.png", PackEntryKind::MediaImage},
      {"meta/con1.png", PackEntryKind::MediaImage},
      {"meta/lpt10.png", PackEntryKind::MediaImage},
      {"meta/sp ace *?<>|\".png", PackEntryKind::MediaImage},
      {"meta/\xc3\xa9t\xc3\xa9.png", PackEntryKind::MediaImage},
      {std::string(252, 'a') + ".png", PackEntryKind::MediaImage},  // 256 bytes
  };
  for (const auto& c : cases) {
    auto kind = validate_archive_path(c.name);
    // ASSERT_TRUE ends the whole test at the first refused name, so *kind is never read from an
    // error.
    ASSERT_TRUE(kind.has_value()) << c.name << ": " << kind.error().message();
    EXPECT_EQ(*kind, c.kind) << c.name;
  }
}

struct RejectCase {
  std::string name;
  std::string message;
};

TEST(ArchivePath, RefusedNamesReportTheFirstBrokenRule) {
  // Builds the full expected text for a path rule, which quotes the name and then gives the
  // reason.
  auto unsafe = [](std::string name, std::string reason) {
    return RejectCase{name, "unsafe or disallowed archive path '" + name + "': " + reason};
  };
  auto ext = [](std::string name) { return RejectCase{name, "disallowed file extension in '" + name + "'"}; };
  // This name also has a backslash and trailing dots, yet the length message is expected, so
  // length is checked before those rules.
  std::string long_name = std::string(250, 'a') + "\\b.png...";  // 259 bytes, with a backslash
  // Most rows break one rule; x. shows segment rules come before the extension check.
  // manifest.json is refused below stage/ or with another case, and meta/.png has no stem, so each
  // gets the extension message. CON .png is reserved although the space sits before the extension.
  const RejectCase cases[] = {
      unsafe("", "empty path"),
      unsafe(long_name, "path exceeds 256 bytes"),
      unsafe("/x.png", "leading or trailing slash not allowed"),
      unsafe("stage/", "leading or trailing slash not allowed"),
      unsafe("a\\b.png", "backslashes are not allowed"),
      unsafe("C:x.png", "drive letters or colons are not allowed"),
      unsafe("a\tb.png", "control characters or NUL bytes are not allowed"),
      unsafe(std::string("a\x7f.png"), "control characters or NUL bytes are not allowed"),
      unsafe("a//b.png", "disallowed path segment ''"),
      unsafe("./x.png", "disallowed path segment '.'"),
      unsafe("a/../b.png", "disallowed path segment '..'"),
      unsafe("art./x.png", "trailing dot or space in path segment 'art.'"),
      unsafe("art /x.png", "trailing dot or space in path segment 'art '"),
      unsafe("x.", "trailing dot or space in path segment 'x.'"),
      unsafe("aux/x.png", "Windows reserved device name in path segment 'aux'"),
      unsafe("stage/nul.pak", "Windows reserved device name in path segment 'nul.pak'"),
      unsafe("meta/com9.png", "Windows reserved device name in path segment 'com9.png'"),
      unsafe("meta/CON .png", "Windows reserved device name in path segment 'CON .png'"),
      ext("stage/manifest.json"),
      ext("Manifest.json"),
      ext("meta/.png"),
      ext("README"),
      ext("stage/x.exe"),
  };
  for (const auto& c : cases) {
    auto kind = validate_archive_path(c.name);
    ASSERT_FALSE(kind.has_value()) << c.name;
    EXPECT_EQ(kind.error().message(), c.message);
  }
}

TEST(ArchivePath, ReservedNamesAndDotDot) {
  // Reserved names are matched on the part before the first dot, in any case, after trailing
  // spaces or trailing bytes \xc2\xa0 are dropped. A leading space, a 0 or two-digit suffix, extra
  // letters or a short prefix do not match.
  for (auto s : {"nul", "Nul.png", "con.tar.gz", "com1.txt", "CON .png", "LPT9", "con\xc2\xa0"})
    EXPECT_TRUE(is_windows_reserved_name(s)) << s;
  for (auto s : {" con", "con1", "COM0", "conin", "lpt10", "", "co"}) EXPECT_FALSE(is_windows_reserved_name(s)) << s;
  // Any two adjacent dots count, so a..b is caught although it is no .. segment.
  for (auto s : {"..", "a..b", "x/.."}) EXPECT_TRUE(contains_dot_dot(s)) << s;
  for (auto s : {"", ".", "a.b.c"}) EXPECT_FALSE(contains_dot_dot(s)) << s;
}

}  // namespace
}  // namespace kdx
