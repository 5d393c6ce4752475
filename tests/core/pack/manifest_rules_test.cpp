/*
 * Tests validate_manifest and its helpers: check_stage_triplet for the three stage payloads,
 * compute_build_id for the digest of the file list, and has_control_chars for text fields. Each
 * case starts from a valid manifest over three stage files and changes one field. add_file
 * recomputes build_id after each addition, so the build-id check cannot hide the rule under test.
 * Some rows break two rules, and their expected message shows which rule is checked first.
 */
#include "core/pack/manifest_rules.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/pack_builder.hpp"

namespace kdx {
namespace {

using test::PackFile;

// Names come from test::triplet_paths for rally r and stage s; sizes are 347, 500 and 900 bytes.
std::vector<PackFile> stage_files() {
  auto paths = test::triplet_paths("r", "s");
  return {{paths[0], Bytes(347, 1)}, {paths[1], Bytes(500, 2)}, {paths[2], Bytes(900, 3)}};
}

StageManifest valid() { return test::manifest_for(stage_files()); }

// Adds a file entry (with any size) and recomputes the build id, so only the rule under test fails.
void add_file(StageManifest& m, std::string path, std::uint64_t size = 10) {
  // Sixty-four a's are well-formed lowercase hex. Only the manifest is validated, so no content
  // needs to match.
  m.files.push_back({std::move(path), size, std::string(64, 'a')});
  m.build_id = compute_build_id(m.files);
}

// Flattens the result to "ok" or the error text.
std::string failure(const StageManifest& m) {
  auto r = validate_manifest(m);
  return r ? "ok" : r.error().message();
}

TEST(ManifestRules, ValidManifestPasses) {
  auto m = valid();
  EXPECT_EQ(failure(m), "ok");
  // Raises fields to their limits. The stage name has 124 ASCII bytes plus two two-byte sequences,
  // 128 bytes in all. The summary has 1000 two-byte sequences, 2000 bytes, and still passes. So
  // the summary limit counts characters, while names count bytes.
  m.stage_id = std::string(64, 'a');
  m.stage_name = std::string(124, 'x') + "\xc3\xa9\xc3\xa9";  // 128 bytes
  m.display_label = "";
  m.summary = std::string();
  for (int i = 0; i < 1000; ++i) *m.summary += "\xc3\xa9";
  // The triplet is rebuilt because payload names follow the stage id. The card and a media image
  // are then added at exactly their size limits.
  m.files = {};
  auto files = test::triplet_paths("r", std::string(64, 'a'));
  for (auto& p : files) add_file(m, p);
  add_file(m, "menu_card.json", MENU_CARD_LIMIT);
  add_file(m, "stage_media/a.png", MEDIA_IMAGE_LIMIT);
  EXPECT_EQ(failure(m), "ok");
}

// A stage id names the stage's record files; on Windows a file named after a device, followed by
// any extension, is the device itself. The rule holds on every system, so a pack means the same
// everywhere; a rally id names no file of its own and keeps the plain id rule.
TEST(ManifestRules, StageIdsThatAreWindowsDeviceNamesAreRefusedOnEverySystem) {
  struct Case {
    std::string stage_id;
    std::string rally_id;
    bool refused;
  };
  // Only the exact names con, prn, aux, nul, com1-com9 and lpt1-lpt9 are refused. A 0 or two-digit
  // suffix, extra letters or an underscore pass. The same names used as rally ids pass.
  const Case cases[] = {
      {"con", "r", true},    {"prn", "r", true},    {"aux", "r", true},     {"nul", "r", true},
      {"com1", "r", true},   {"com9", "r", true},   {"lpt1", "r", true},    {"lpt9", "r", true},
      {"con1", "r", false},  {"com10", "r", false}, {"nul_", "r", false},   {"lpt", "r", false},
      {"com", "r", false},   {"com0", "r", false},  {"lpt0", "r", false},   {"_aux", "r", false},
      {"prnt", "r", false},  {"s", "con", false},   {"s", "com1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage_id + " of rally " + c.rally_id);
    auto m = valid();
    m.stage_id = c.stage_id;
    m.rally_id = c.rally_id;
    m.files = {};
    // Payload names depend on both ids, so each row rebuilds its own triplet.
    for (auto& path : test::triplet_paths(c.rally_id, c.stage_id)) add_file(m, path);
    EXPECT_EQ(failure(m), c.refused ? "invalid manifest: stage_id '" + c.stage_id +
                                          "' is a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9) "
                                          "and cannot name a file"
                                    : "ok");
  }
}

TEST(ManifestRules, EachRuleReportsItsText) {
  struct Case {
    std::string name;
    std::function<void(StageManifest&)> mutate;
    std::string message;
  };
  // The format row also sets a bad stage id, yet only the format text is expected, so
  // format_version is checked first. Whitespace-only names count as empty. Names differing only in
  // case collide, and the second is named. menu_card.json at 1048577 bytes and a payload at 65537
  // bytes show the caps are 1048576 and 65536. pak cap recomputes build_id because sizes feed it.
  // A root-level extra.ucas still counts as a fourth stage file.
  const Case cases[] = {
      {"format", [](auto& m) { m.format_version = 2; m.stage_id = "BAD"; }, "invalid manifest: unsupported format_version 2 (expected 1)"},
      {"long id", [](auto& m) { m.stage_id = std::string(65, 'a'); }, "invalid manifest: stage_id must be 1..=64 chars"},
      {"id chars", [](auto& m) { m.stage_id = "a-b"; }, "invalid manifest: stage_id 'a-b' must match [a-z0-9_]+"},
      {"rally id", [](auto& m) { m.rally_id = "R"; }, "invalid manifest: rally_id 'R' must match [a-z0-9_]+"},
      {"long name", [](auto& m) { m.stage_name = std::string(129, 'x'); }, "invalid manifest: stage_name must be non-empty and <= 128 bytes"},
      {"blank name", [](auto& m) { m.rally_name = " \t "; }, "invalid manifest: rally_name must be non-empty and <= 128 bytes"},
      {"tab in name", [](auto& m) { m.maker_name = "a\tb"; }, "invalid manifest: maker_name contains control characters"},
      {"label", [](auto& m) { m.display_label = std::string(65, 'x'); }, "invalid manifest: display_label must be <= 64 bytes with no control characters"},
      {"label lf", [](auto& m) { m.display_label = "a\nb"; }, "invalid manifest: display_label must be <= 64 bytes with no control characters"},
      {"url", [](auto& m) { m.maker_url = ""; }, "invalid maker URL '': only https:// URLs are allowed"},
      {"summary long", [](auto& m) { m.summary = std::string(1001, 'x'); }, "invalid manifest: summary must be <= 1000 characters"},
      {"summary cr", [](auto& m) { m.summary = "a\rb"; }, "invalid manifest: summary contains disallowed control characters"},
      {"summary nel", [](auto& m) { m.summary = "a\xc2\x85" "b"; }, "invalid manifest: summary contains disallowed control characters"},
      {"build id case", [](auto& m) { m.build_id = std::string(64, 'A'); }, "invalid manifest: build_id must be 64 lowercase hex characters"},
      {"build id short", [](auto& m) { m.build_id = std::string(63, 'a'); }, "invalid manifest: build_id must be 64 lowercase hex characters"},
      {"no files", [](auto& m) { m.files.clear(); }, "invalid manifest: manifest.files must contain at least one payload file"},
      {"bad path", [](auto& m) { add_file(m, "../x.png"); }, "unsafe or disallowed archive path '../x.png': disallowed path segment '..'"},
      {"listed manifest", [](auto& m) { add_file(m, "manifest.json"); }, "invalid manifest: manifest.json and signature.sig must not be listed in manifest.files"},
      {"duplicate", [](auto& m) { add_file(m, "meta/a.png"); add_file(m, "meta/A.png"); }, "invalid manifest: duplicate or case-colliding file entry 'meta/A.png'"},
      {"digest", [](auto& m) { m.files[0].sha256 = std::string(64, 'G'); }, "invalid manifest: stage/zz_kdx_r_s_P.pak must be 64 lowercase hex characters"},
      {"stage media", [](auto& m) { add_file(m, "stage/readme.png"); }, "security sandbox rejected pack: disallowed non-stage file 'stage/readme.png' inside stage/ directory"},
      {"card cap", [](auto& m) { add_file(m, "menu_card.json", MENU_CARD_LIMIT + 1); }, "size limit exceeded for 'menu_card.json': 1048577 bytes (max 1048576 bytes)"},
      {"pak cap", [](auto& m) { m.files[0].size = PAK_LIMIT + 1; m.build_id = compute_build_id(m.files); }, "size limit exceeded for 'stage/zz_kdx_r_s_P.pak': 65537 bytes (max 65536 bytes)"},
      {"media count", [](auto& m) { for (auto p : {"a.png", "b.jpg", "c.webp", "d.jpeg"}) add_file(m, p); }, "too many media images: found 4 (max 3)"},
      {"loose pak", [](auto& m) { m.files[0].path = "x.pak"; m.build_id = compute_build_id(m.files); }, "security sandbox rejected pack: stage payload 'x.pak' must be placed directly under stage/"},
      {"fourth payload", [](auto& m) { add_file(m, "extra.ucas"); }, "security sandbox rejected pack: stage/ must contain an exact 3-file triplet (.pak, .utoc, .ucas), found 4 stage file(s): [\"stage/zz_kdx_r_s_P.pak\", \"stage/zz_kdx_r_s_P.utoc\", \"stage/zz_kdx_r_s_P.ucas\", \"extra.ucas\"]"},
      {"build id", [](auto& m) { m.build_id = std::string(64, 'b'); }, ""},
  };
  for (const auto& c : cases) {
    auto m = valid();
    c.mutate(m);
    std::string expected = c.message;
    // The expected text contains the build id computed from the mutated files, so it can only be
    // formed after mutate runs.
    if (c.name == "build id")
      expected = "integrity check failed for 'build_id': expected " + compute_build_id(m.files) + ", got " + m.build_id;
    EXPECT_EQ(failure(m), expected) << c.name;
  }
}

TEST(ManifestRules, StageTriplet) {
  auto check = [](std::string rally, std::string stage, std::vector<std::string> paths) {
    auto r = check_stage_triplet(rally, stage, paths);
    // Prefixes the returned stem with "stem " so success and failure compare as strings.
    return r ? "stem " + *r : r.error().message();
  };
  const std::string prefix = "security sandbox rejected pack: ";
  // Order does not matter; the result is the stem shared by all three files.
  EXPECT_EQ(check("r", "s", {"stage/zz_kdx_r_s_P.ucas", "stage/zz_kdx_r_s_P.pak", "stage/zz_kdx_r_s_P.utoc"}), "stem zz_kdx_r_s_P");
  EXPECT_EQ(check("tellune", "vi5", {"stage/zz_tellune_s_vi5morvaze_P.pak", "stage/zz_tellune_s_vi5morvaze_P.utoc",
                                     "stage/zz_tellune_s_vi5morvaze_P.ucas"}),
            "stem zz_tellune_s_vi5morvaze_P");
  // The first two stems already differ, and that mismatch is what is reported.
  EXPECT_EQ(check("tellune", "vi5", {"stage/zz_tellune_s_vi5morvaze_P.pak", "stage/zz_kdx_tellune_vi5_P.utoc", "stage/x.ucas"}),
            prefix + "mismatched stage triplet stems 'zz_tellune_s_vi5morvaze_P' vs 'zz_kdx_tellune_vi5_P'");
  // Here extensions must be lowercase, unlike validate_archive_path, which takes any case.
  EXPECT_EQ(check("r", "s", {"stage/zz_kdx_r_s_P.PAK", "stage/zz_kdx_r_s_P.utoc", "stage/zz_kdx_r_s_P.ucas"}),
            prefix + "stage payload 'stage/zz_kdx_r_s_P.PAK' must use exact lowercase .pak/.utoc/.ucas extension");
  EXPECT_EQ(check("r", "s", {"stage/zz_kdx_r_s_P.pak", "stage/zz_kdx_r_s_P.pak", "stage/zz_kdx_r_s_P.ucas"}),
            prefix + "duplicate .pak in stage/");
  // b and c only fill the count; the nested first file is refused before they are looked at.
  EXPECT_EQ(check("r", "s", {"stage/a/zz_kdx_r_s_P.pak", "b", "c"}),
            prefix + "nested subdirectories are not allowed inside stage/: 'stage/a/zz_kdx_r_s_P.pak'");
  // Stems are compared case-sensitively, and the message lists the allowed stems.
  EXPECT_EQ(check("r", "s", {"stage/zz_kdx_r_s_p.pak", "b", "c"}),
            prefix + "stage payload stem 'zz_kdx_r_s_p' is disallowed (expected one of [\"zz_kdx_r_s_P\"])");
  EXPECT_EQ(check("r", "s", {"stage/noext", "b", "c"}), prefix + "stage payload 'stage/noext' is missing file extension");
  // An empty list fails on the count, with an empty list in the message.
  EXPECT_EQ(check("r", "s", {}), prefix + "stage/ must contain an exact 3-file triplet (.pak, .utoc, .ucas), found 0 stage file(s): []");
}

TEST(ManifestRules, BuildIdIgnoresOrderAndDigestCase) {
  // The entries are out of path order; b reverses them and uppercases one digest.
  std::vector<ManifestFileEntry> a = {{"stage/b", 2, std::string(64, 'c')}, {"stage/a", 1, std::string(64, 'd')}};
  std::vector<ManifestFileEntry> b = {a[1], a[0]};
  b[0].sha256 = std::string(64, 'D');
  EXPECT_EQ(compute_build_id(a), compute_build_id(b));
  // The id is the SHA-256 of one line per file sorted by path: lowercase digest, two spaces, size,
  // two spaces, path, newline.
  std::string lines = std::string(64, 'd') + "  1  stage/a\n" + std::string(64, 'c') + "  2  stage/b\n";
  EXPECT_EQ(compute_build_id(a), sha256_hex(lines));
  // With no files the id is the hash of empty text.
  EXPECT_EQ(compute_build_id({}), sha256_hex(std::string_view()));
  // Size enters the id, so changing one size changes it.
  b[1].size = 3;
  EXPECT_NE(compute_build_id(a), compute_build_id(b));
}

TEST(ManifestRules, ControlCharacters) {
  // LF and the bytes \xc2\xa0 pass, while tab, DEL and the two-byte \xc2\x9f count as control
  // characters.
  EXPECT_FALSE(has_control_chars("line\nfeed \xc2\xa0"));
  EXPECT_TRUE(has_control_chars("tab\t"));
  EXPECT_TRUE(has_control_chars("\x7f"));
  EXPECT_TRUE(has_control_chars("\xc2\x9f"));
}

}  // namespace
}  // namespace kdx
