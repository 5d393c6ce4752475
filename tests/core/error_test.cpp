/*
 * Checks the text and the classification of CoreError values. Each factory fills a fixed message
 * with its values in order. A value from outside, such as a path, stage name, URL or row name, is
 * cut to 300 characters in the text but kept whole in the error. is_pack_fault tells whether the
 * error lies in the pack itself. Wrapping an error in an installed record or an installed-stage
 * clash makes the answer no, and of_record and from_registry keep the inner kind.
 */
#include "core/error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kdx {
namespace {

TEST(CoreError, MessagesFillTheirPlaceholdersInOrder) {
  struct Case {
    CoreError error;
    const char* message;
  };
  // Numbers are written as plain integers with their unit, and a stage name keeps its own leading
  // and trailing blanks inside the quotes.
  const Case cases[] = {
      {CoreError::insufficient_disk_space(4194304, 1000),
       "insufficient free disk space: need 4194304 bytes, only 1000 bytes available"},
      {CoreError::too_many_media(4, 3), "too many media images: found 4 (max 3)"},
      {CoreError::stage_not_installed(" Alpha "), "stage ' Alpha ' is not installed"},
      {CoreError::zip("invalid Zip archive: bad EOCD"), "ZIP archive error: invalid Zip archive: bad EOCD"},
      {CoreError::signature_tampered("x"), "SIGNATURE TAMPERED \xE2\x80\x94 INSTALL BLOCKED: x"},
      {CoreError::pack_revoked("y"), "PACK REVOKED BY OFFICIAL TRUST CATALOG \xE2\x80\x94 INSTALL BLOCKED: y"},
      {CoreError::size_limit("manifest.json", 262145, 262144),
       "size limit exceeded for 'manifest.json': 262145 bytes (max 262144 bytes)"},
      {CoreError::integrity_mismatch("a", "b", "c"), "integrity check failed for 'a': expected b, got c"},
      {CoreError::size_mismatch("a", 1, 2), "size mismatch for 'a': expected 1 bytes, got 2 bytes"},
      {CoreError::unsafe_path("../x", "parent"), "unsafe or disallowed archive path '../x': parent"},
      {CoreError::game_running("window"), "game is currently running (window); refusing to modify game files"},
      {CoreError::invalid_build_number("b1"), "invalid build number 'b1': expected format b<N>-YYYYMMDD-HHMM"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(CoreError, OutsideValuesAreRepeatedOnlyInPart) {
  // 300000 bytes is far over the cut, so the text keeps the first 300 characters and then gives
  // the full size.
  const std::string huge(300000, 'u');
  const std::string cut = std::string(300, 'u') + "\u2026 (cut, 300000 bytes in all)";
  struct Case {
    CoreError error;
    std::string message;
  };
  // Every kind of outside value is cut the same way. That holds for a URL, an archive path, a
  // stage name, a row name inside a registry error, a path in an I/O error, and the name of the
  // installed stage in a clash. The short row name R stays whole.
  const Case cases[] = {
      {CoreError::invalid_maker_url(huge, "URL exceeds 256 characters"),
       "invalid maker URL '" + cut + "': URL exceeds 256 characters"},
      {CoreError::unsafe_path(huge, "path exceeds 256 bytes"),
       "unsafe or disallowed archive path '" + cut + "': path exceeds 256 bytes"},
      {CoreError::stage_not_installed(huge), "stage '" + cut + "' is not installed"},
      {CoreError::from_registry(RegistryError::duplicate_row(huge, "DT_Tracks")),
       "registry error: duplicate row '" + cut + "' in table 'DT_Tracks'"},
      {CoreError::io_at(huge, std::make_error_code(std::errc::permission_denied)),
       "I/O error: '" + cut + "': Permission denied (os error 13)"},
      {CoreError::installed_row_clash(RegistryError::duplicate_row("R", "DT_Levels"), huge),
       "registry error: duplicate row 'R' in table 'DT_Levels' (the installed stage '" + cut + "' already adds it)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
  // The error keeps the whole value; only its text is cut.
  EXPECT_EQ(CoreError::stage_not_installed(huge).text, huge);
}

// Only another copy of the pack helps when the pack is at fault; the player's own folders, disks,
// game and installed stages are not the pack's doing, whatever kind of error they raise.
TEST(CoreError, ThePackIsBlamedOnlyForWhatItHolds) {
  const auto denied = std::make_error_code(std::errc::permission_denied);
  struct Case {
    const char* name;
    CoreError error;
    bool pack_fault;
  };
  // The same kind of error can fall either way. A permission error is the pack's fault when it
  // comes from reading the pack, but not when another program holds the pack, even when met while
  // reading it. An unsafe name counts against the pack when found in the pack, but not when found
  // in an installed record. A duplicate row counts against the pack against a stock table, but not
  // against an installed stage. Registry errors about the game's own containers, decompression or
  // build never count against it.
  const Case cases[] = {
      {"a folder that cannot be read", CoreError::io_at("/g/~mods", denied), false},
      {"a system error", CoreError::io(denied), false},
      {"a CRC mismatch in the pack", CoreError::pack_data_io("CRC error"), true},
      {"a pack that cannot be read", CoreError::pack_io(denied), true},
      {"a pack that another program holds", CoreError::pack_in_use(denied), false},
      {"a pack that another program holds, met while reading the pack",
       CoreError::of_pack(CoreError::pack_in_use(denied)), false},
      {"a file name in an installed record",
       CoreError::of_record("/d/kdx_cards/s.json", CoreError::unsafe_path("x.pak.old", "not a container file name")),
       false},
      {"the same file name in a pack", CoreError::unsafe_path("x.pak.old", "not a container file name"), true},
      {"no room", CoreError::insufficient_disk_space(2, 1), false},
      {"the game running", CoreError::game_running("acr.exe"), false},
      {"a journal pending", CoreError::journal("pending"), false},
      {"a game container that cannot be read", CoreError::from_registry(RegistryError::io_at("/g/x.utoc", denied)), false},
      {"a game container that cannot be decompressed", CoreError::from_registry(RegistryError::decompression("no Oodle")), false},
      {"an unknown game build", CoreError::from_registry(RegistryError::unsupported("x")), false},
      {"a card the rebuild refuses", CoreError::from_registry(RegistryError::invalid_menu_card("x")), true},
      {"a row of a stock table", CoreError::from_registry(RegistryError::duplicate_row("R", "DT_Levels")), true},
      {"a row of an installed stage",
       CoreError::installed_row_clash(RegistryError::duplicate_row("R", "DT_Levels"), "other"), false},
      {"a bad manifest", CoreError::invalid_manifest("x"), true},
      {"a tampered signature", CoreError::signature_tampered("x"), true},
  };
  // The case name is printed on failure, since several cases share one kind of error.
  for (const auto& c : cases) EXPECT_EQ(is_pack_fault(c.error), c.pack_fault) << c.name;
}

TEST(CoreError, RegistryErrorsKeepTheirKind) {
  // from_registry keeps the RegistryError beside the message, so a caller can test its kind as
  // well as read its text.
  auto e = CoreError::from_registry(RegistryError::template_row_not_found("Row", "DT_Tracks"));
  EXPECT_EQ(e.message(), "registry error: template row 'Row' not found in stock table 'DT_Tracks'");
  ASSERT_TRUE(e.registry);
  EXPECT_EQ(e.registry->kind, RegistryError::Kind::TemplateRowNotFound);
  EXPECT_EQ(CoreError::from_registry(RegistryError::unsupported("x")).message(),
            "registry error: unsupported game version or unrecognized stock DataTable layout: x");
}

// A fault met in an installed record names the record first; the fault's own text follows whole.
TEST(CoreError, AFaultInAnInstalledRecordNamesTheRecord) {
  const std::string huge(300000, 'u');
  const std::string cut = std::string(300, 'u') + "\u2026 (cut, 300000 bytes in all)";
  struct Case {
    std::filesystem::path record;
    CoreError error;
    std::string message;
  };
  const Case cases[] = {
      {"/d/kdx_cards/s.json", CoreError::unsafe_path("zz_kdx_r_s_P.pak.old", "not a container file name in ~mods"),
       "installed-stage record '/d/kdx_cards/s.json': unsafe or disallowed archive path 'zz_kdx_r_s_P.pak.old': not a "
       "container file name in ~mods"},
      {huge, CoreError::json("expected value at line 1 column 1"),
       "installed-stage record '" + cut + "': JSON error: expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    // of_record puts the record's path in front. A long path is cut like any outside value, but
    // the inner message follows whole.
    const CoreError error = CoreError::of_record(c.record, c.error);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.kind, c.error.kind) << "the fault keeps its kind";
  }
}

// The pack file held by another program says so, with the system's own words.
TEST(CoreError, APackThatAnotherProgramHoldsSaysSo) {
  // Code 13 is read in the system category, so the words come from the platform and only the
  // number in brackets is fixed.
  const std::error_code ec(13, std::system_category());
  EXPECT_EQ(CoreError::pack_in_use(ec).message(),
            fmt::format("I/O error: another program is using the pack file ({} (os error 13))", ec.message()));
}

TEST(CoreError, IoCarriesTheSystemMessageAndCode) {
  // The message ends with the raw code, so the number stays the same even where the platform's
  // words differ.
  auto e = CoreError::io(std::error_code(ENOENT, std::system_category()));
#ifdef _WIN32
  // Windows words its messages itself (and wine in its own words): code 2 is its "file not found".
  EXPECT_EQ(e.message(), "I/O error: " + std::system_category().message(ENOENT) + " (os error 2)");
#else
  EXPECT_EQ(e.message(), "I/O error: No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace kdx
