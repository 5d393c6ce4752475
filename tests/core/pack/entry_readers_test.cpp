/*
 * Tests the readers that pull single entries from a written .kdxstage pack. read_pack_manifest
 * parses and validates manifest.json. read_pack_menu_card and read_pack_contact_sheet return an
 * optional entry that must match a verified StageManifest. extract_stage_file copies one payload
 * to disk after checking size and SHA-256. Each test builds a pack with test::test_pack, changes
 * it through edit hooks, writes it to one temp path and reads it back.
 */
#include "core/pack/entry_readers.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

const std::string UCAS = "stage/zz_kdx_r_s_P.ucas";

// Uppercases ASCII only, so the digest can be handed over in capitals to show hex in either case
// is accepted.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

class EntryReaders : public ::testing::Test {
 protected:
  // Every call overwrites the same file, so each step reads the pack written just before it.
  std::filesystem::path write(const test::TestPack& pack) {
    pack.write(path_);
    return path_;
  }
  test::TempDir dir_;
  // Declared after dir_, so the directory member is built before this path is formed from it.
  std::filesystem::path path_ = dir_ / "p.kdxstage";
};

TEST_F(EntryReaders, ManifestIsReadAndHeldAgainstTheRules) {
  auto pack = test::test_pack();
  auto manifest = read_pack_manifest(write(pack));
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message();
  EXPECT_EQ(*manifest, pack.manifest());

  // The manifest is validated as it is read, so a bad rally id fails with the manifest rule's
  // text.
  pack.edit_manifest = [](StageManifest& m) { m.rally_id = "R"; };
  EXPECT_EQ(read_pack_manifest(write(pack)).error().message(), "invalid manifest: rally_id 'R' must match [a-z0-9_]+");

  pack.edit_manifest = nullptr;
  // Erasing the first entry removes manifest.json, which the ZIP layer reports as not found.
  pack.edit_entries = [](auto& entries) { entries.erase(entries.begin()); };
  EXPECT_EQ(read_pack_manifest(write(pack)).error().message(), "ZIP archive error: specified file not found in archive");

  // The refusal comes from the compression kind; the {} body is never judged.
  pack.edit_entries = [](auto& entries) { entries[0] = test::deflated("manifest.json", "{}"); };
  EXPECT_EQ(read_pack_manifest(write(pack)).error().kind, CoreError::Kind::DisallowedCompression);
}

TEST_F(EntryReaders, MenuCardAndContactSheetMustMatchTheVerifiedManifest) {
  auto pack = test::test_pack();
  pack.add_art_approval();
  write(pack);
  // Kept from before any change; every later read is checked against this copy.
  StageManifest verified = pack.manifest();
  auto card = read_pack_menu_card(path_, verified);
  ASSERT_TRUE(card.has_value()) << card.error().message();
  // The outer layer is success, and the inner optional says whether the pack holds a card.
  ASSERT_TRUE(card->has_value());
  EXPECT_EQ(**card, test::valid_menu_card());
  auto sheet = read_pack_contact_sheet(path_, verified);
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(**sheet, pack.file("meta/contact_sheet_menu_art.jpg")->data);

  // The pack changed after verification: its card no longer is the one verified.
  auto changed = pack;
  auto other = test::valid_menu_card();
  other.track.name = "Changed";
  changed.set_menu_card(other);
  write(changed);
  auto refused = read_pack_menu_card(path_, verified);
  ASSERT_FALSE(refused.has_value());
  // The changed card is refused with SizeMismatch when held against the verified manifest.
  EXPECT_EQ(refused.error().kind, CoreError::Kind::SizeMismatch);

  auto without = test::test_pack();
  without.remove_file("menu_card.json");
  write(without);
  // A pack with no card reads as nullopt, not as an error.
  EXPECT_EQ(*read_pack_menu_card(path_, without.manifest()), std::nullopt);
  EXPECT_EQ(*read_pack_contact_sheet(path_, without.manifest()), std::nullopt);

  auto wrong_shape = test::test_pack();
  wrong_shape.set_file("menu_card.json", test::to_bytes("[1, 2]"));
  write(wrong_shape);
  // Valid JSON that is an array, not a card, is a Json error.
  EXPECT_EQ(read_pack_menu_card(path_, wrong_shape.manifest()).error().kind, CoreError::Kind::Json);
}

TEST_F(EntryReaders, ExtractCopiesCheckedStageFiles) {
  auto pack = test::test_pack();
  write(pack);
  const auto& data = pack.file(UCAS)->data;
  std::string digest = sha256_hex(data);
  // Its parent folders do not exist yet; the extract still succeeds.
  auto dest = dir_ / "mods" / "deep" / "x.ucas.kdx_tmp";
  auto done = extract_stage_file(path_, UCAS, dest, upper(digest), data.size());
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(test::read_file(dest), data);

  auto wrong = extract_stage_file(path_, UCAS, dir_ / "w.ucas", std::string(64, 'a'), data.size());
  ASSERT_FALSE(wrong.has_value());
  // The expected digest is echoed as given and the actual one in lowercase, and the destination is
  // left absent.
  EXPECT_EQ(wrong.error().message(),
            "integrity check failed for '" + UCAS + "': expected " + std::string(64, 'a') + ", got " + digest);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "w.ucas"));

  // A declared size one byte off fails as SizeMismatch and also leaves no file.
  auto size = extract_stage_file(path_, UCAS, dir_ / "s.ucas", digest, data.size() - 1);
  ASSERT_FALSE(size.has_value());
  EXPECT_EQ(size.error().kind, CoreError::Kind::SizeMismatch);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "s.ucas"));

  // The size argument may be omitted.
  auto missing = extract_stage_file(path_, "stage/none.ucas", dir_ / "n.ucas", digest);
  EXPECT_EQ(missing.error().message(), "ZIP archive error: specified file not found in archive");
}

TEST_F(EntryReaders, ExtractStopsAtTheLimitWhenTheEntryLies) {
  auto pack = test::test_pack();
  // The archive records fewer bytes than it holds: the copy stops and leaves nothing behind.
  pack.edit_entries = [](auto& entries) {
    for (auto& e : entries)
      if (e.name == UCAS) e.compressed_size = e.uncompressed_size = 10;
  };
  write(pack);
  // A wrong digest is passed too, yet the failure is Io, not an integrity failure.
  auto r = extract_stage_file(path_, UCAS, dir_ / "x.ucas", std::string(64, 'a'));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, CoreError::Kind::Io);  // the CRC of the short read does not match
}

}  // namespace
}  // namespace kdx
