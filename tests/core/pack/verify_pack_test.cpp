/*
 * Tests open_stage_pack, which opens a .kdxstage zip and checks its entry names, compression,
 * sizes, manifest, signature, stage triplet and container sandbox, returning a VerifiedPack or a
 * single error. The fixture writes a TestPack into a temp dir and opens it with a codec that
 * cannot decompress. It also checks that the directory still holds only the pack file afterwards.
 * Helpers set edit hooks on TestPack: add_entry chains onto the previous entry hook, while
 * edit_entry, edit_declared, bend_container and bend_card replace theirs. The hostile-pack table
 * bends one fresh valid pack per case and compares the full error string.
 */
#include "core/pack/verify_pack.hpp"

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "core/pack/manifest_rules.hpp"
#include "platform/block_codec.hpp"
#include "registry/menu_tables.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using test::TestPack;

// Stage containers in these packs are stored, so no block ever needs the Oodle runtime.
class NoOodle final : public BlockCodec {
 public:
  // Every decompressor request fails, so any block that actually needed decompression would fail
  // verification.
  tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
    return tl::unexpected(std::string("no Oodle runtime in tests"));
  }
};

const std::string PAK = "stage/zz_kdx_r_s_P.pak";
const std::string UTOC = "stage/zz_kdx_r_s_P.utoc";
const std::string UCAS = "stage/zz_kdx_r_s_P.ucas";
// Prefix shared by layout and content rejections from the .pak stub check and the .ucas scan.
const std::string LAYOUT = "unsupported game version or unrecognized stock DataTable layout: ";

class VerifyPack : public ::testing::Test {
 protected:
  // official lists the public keys, as hex, that count as official; with the default empty list a
  // signed pack can only be community-signed.
  CoreResult<VerifiedPack> open(const TestPack& pack, std::vector<std::string> official = {}) {
    auto path = dir_ / "stage.kdxstage";
    pack.write(path);
    auto result = open_stage_pack(path, official, NoOodle());
    // Verification only reads: the folder holds the pack and nothing else.
    std::size_t count = 0;
    // Counts what exists in the temp dir after opening; anything beyond the written pack would
    // mean verification wrote to disk.
    for (auto& e : std::filesystem::directory_iterator(dir_.path())) count += e.exists() ? 1 : 0;
    EXPECT_EQ(count, 1u);
    return result;
  }
  std::string failure(const TestPack& pack) {
    auto r = open(pack);
    // "verified" marks success, so a case that wrongly passes shows up as a string mismatch.
    return r ? "verified" : r.error().message();
  }
  test::TempDir dir_;
};

// The earlier hook is captured by value and run first, so repeated add_entry calls accumulate
// entries in call order.
void add_entry(TestPack& p, test::ZipEntrySpec entry) {
  auto previous = p.edit_entries;
  p.edit_entries = [previous, entry](std::vector<test::ZipEntrySpec>& entries) {
    if (previous) previous(entries);
    entries.push_back(entry);
  };
}

void edit_entry(TestPack& p, const std::string& name, std::function<void(test::ZipEntrySpec&)> edit) {
  // This replaces any earlier entry hook, so an add_entry made before it is lost.
  p.edit_entries = [name, edit](std::vector<test::ZipEntrySpec>& entries) {
    for (auto& e : entries)
      if (e.name == name) edit(e);
  };
}

// Changes a declared file record and keeps the build id true to the list, so only the file fails.
void edit_declared(TestPack& p, const std::string& path, std::function<void(ManifestFileEntry&)> edit) {
  // Only the matching record is edited; the build id is then recomputed over the edited list, so
  // the build-id check still passes and the per-file check reports the change.
  p.edit_manifest = [path, edit](StageManifest& m) {
    for (auto& f : m.files)
      if (f.path == path) edit(f);
    m.build_id = compute_build_id(m.files);
  };
}

void bend_container(TestPack& p, std::function<void(test::StageContainerSpec&)> bend) {
  // Starts from the default spec, not from whatever container the pack already holds.
  auto spec = test::stage_container_spec();
  bend(spec);
  p.set_container(spec);
}

void bend_card(TestPack& p, std::function<void(MenuCard&)> bend) {
  // Starts from the default valid card, so earlier card edits on the pack are discarded.
  auto card = test::valid_menu_card();
  bend(card);
  p.set_menu_card(card);
}

TEST_F(VerifyPack, ValidPacksVerifyWithTheirVerdict) {
  auto unsigned_pack = open(test::test_pack());
  ASSERT_TRUE(unsigned_pack.has_value()) << unsigned_pack.error().message();
  // A pack with no key carries no signature and is reported as Unsigned.
  EXPECT_EQ(unsigned_pack->signature_status, SignatureStatus(Unsigned{}));
  EXPECT_EQ(unsigned_pack->manifest.stage_id, "s");
  EXPECT_EQ(unsigned_pack->indexed_file_count, 1u);
  EXPECT_EQ(unsigned_pack->audited_package_count, 1u);
  EXPECT_FALSE(unsigned_pack->is_draft);
  EXPECT_FALSE(unsigned_pack->has_contact_sheet);
  EXPECT_FALSE(unsigned_pack->menu_art_approval.has_value());
  EXPECT_TRUE(unsigned_pack->media_images.empty());

  auto key = test::test_key(7);
  auto pack = test::test_pack();
  // Setting a key makes the pack signed when it is written.
  pack.key = key;
  auto community = open(pack);
  ASSERT_TRUE(community.has_value()) << community.error().message();
  ASSERT_TRUE(std::holds_alternative<CommunitySigned>(community->signature_status));
  EXPECT_EQ(std::get<CommunitySigned>(community->signature_status).signer, "Test Signer");
  EXPECT_EQ(std::get<CommunitySigned>(community->signature_status).key_fingerprint, sha256_hex(key.public_key));

  // With the built-in official keys the test key is a stranger's.
  auto path = dir_ / "stage.kdxstage";
  // This variant uses the built-in official keys, which do not include the test key, so the pack
  // stays community-signed.
  auto builtin = open_stage_pack_allow_draft(path);
  ASSERT_TRUE(builtin.has_value()) << builtin.error().message();
  EXPECT_TRUE(std::holds_alternative<CommunitySigned>(builtin->signature_status));

  // The first list entry is a filler that matches nothing; the test key's hex in the second slot
  // makes the verdict official.
  auto official = open(pack, {std::string(64, '0'), key.public_hex()});
  ASSERT_TRUE(official.has_value()) << official.error().message();
  ASSERT_TRUE(std::holds_alternative<OfficialVerified>(official->signature_status));
  EXPECT_EQ(std::get<OfficialVerified>(official->signature_status).key_fingerprint, sha256_hex(key.public_key));
}

TEST_F(VerifyPack, DraftPackWithApprovalAndMediaVerifies) {
  auto pack = test::test_pack();
  // The Draft channel is what sets is_draft.
  bend_card(pack, [](MenuCard& c) { c.channel = ReleaseChannel::Draft; });
  // Adds the approval file together with the contact sheet, so the art gate passes and
  // has_contact_sheet is set.
  pack.add_art_approval();
  pack.set_file("meta/hero.png", test::to_bytes("png"));
  pack.set_file("meta/shot.webp", test::to_bytes("webp"));
  // A bare directory entry for meta/ is allowed and ignored.
  add_entry(pack, test::directory("meta/"));
  auto verified = open(pack);
  ASSERT_TRUE(verified.has_value()) << verified.error().message();
  EXPECT_TRUE(verified->is_draft);
  EXPECT_TRUE(verified->has_contact_sheet);
  ASSERT_TRUE(verified->menu_art_approval.has_value());
  EXPECT_EQ(verified->menu_art_approval->stage_slug, "s");
  // Only hero.png and shot.webp are listed, so the contact sheet is not counted among the media
  // images.
  EXPECT_EQ(verified->media_images, (std::vector<std::string>{"meta/hero.png", "meta/shot.webp"}));
}

TEST_F(VerifyPack, Zip64PackVerifies) {
  auto pack = test::test_pack();
  // Every entry is written with ZIP64 records; verification must read them the same as plain ones.
  pack.edit_entries = [](std::vector<test::ZipEntrySpec>& entries) {
    for (auto& e : entries) e.zip64 = true;
  };
  auto verified = open(pack);
  EXPECT_TRUE(verified.has_value()) << verified.error().message();
}

TEST_F(VerifyPack, HostilePacksAreRefused) {
  struct Case {
    std::string name;
    std::function<void(TestPack&)> bend;
    std::string message;
  };
  // Prefix for the archive-path rules; sandbox is the prefix for container and level-root
  // rejections.
  const std::string unsafe = "unsafe or disallowed archive path ";
  const std::string sandbox = "security sandbox rejected pack: ";
  auto symlink = test::stored("meta/link.png", "/etc/passwd");
  // The high 16 bits of the external attributes hold the Unix mode, and mode 0120777 marks a
  // symbolic link.
  symlink.external_attributes = 0120777u << 16;
  auto encrypted = test::stored("meta/secret.png", "xxxxxxxxxxxxxxxx");
  // Bit 0 of the general-purpose flags marks the entry as encrypted.
  encrypted.flags |= 1;
  // A directory-style name ending in a dot segment that also carries data.
  auto dir_with_data = test::stored("x./", "data");
  // Both recorded sizes are forced to 10 while the data keeps its real length, so reading the
  // entry fails its CRC check.
  auto lying = [](test::ZipEntrySpec& e) {
    e.uncompressed_size = 10;
    e.compressed_size = 10;
  };
  // The real card length, used to build the size-mismatch message.
  auto card_size = test::menu_card_json(test::valid_menu_card()).size();
  // The zip library shows a NUL byte in a name as a space; the rules see the name as stored.
  const std::string nul_name("meta/a\0b.png", 12);
  // The data is stored, not compressed; only the method field is relabelled, so the rejection has
  // to come from the method alone.
  auto compressed = [](std::uint16_t method) {
    auto e = test::stored("meta/packed.png", "not decodable by anyone");
    e.method = method;
    return e;
  };
  // Package id of a stock menu table, used for a header id that has no store entry.
  const std::uint64_t stock_tracks = MENU_TABLES[menu_table::Tracks].package_id;

  // An empty message is filled in by the loop below, because it depends on a digest or a hashed
  // package id.
  const Case cases[] = {
      {"parent traversal", [](auto& p) { add_entry(p, test::stored("../evil.png", "x")); },
       unsafe + "'../evil.png': disallowed path segment '..'"},
      {"absolute path", [](auto& p) { add_entry(p, test::stored("/evil.png", "x")); },
       unsafe + "'/evil.png': leading or trailing slash not allowed"},
      {"drive letter", [](auto& p) { add_entry(p, test::stored("C:evil.png", "x")); },
       unsafe + "'C:evil.png': drive letters or colons are not allowed"},
      {"backslash", [](auto& p) { add_entry(p, test::stored("meta\\..\\evil.png", "x")); },
       unsafe + "'meta\\..\\evil.png': backslashes are not allowed"},
      {"reserved name", [](auto& p) { add_entry(p, test::stored("meta/aux.png", "x")); },
       unsafe + "'meta/aux.png': Windows reserved device name in path segment 'aux.png'"},
      {"forbidden extension", [](auto& p) { add_entry(p, test::stored("stage/tool.exe", "MZ")); },
       "disallowed file extension in 'stage/tool.exe'"},
      {"symlink", [symlink](auto& p) { add_entry(p, symlink); },
       unsafe + "'meta/link.png': symlinks are not allowed in .kdxstage archives"},
      {"unsafe directory with data", [dir_with_data](auto& p) { add_entry(p, dir_with_data); },
       unsafe + "'x./': unsafe directory entry"},
      {"reserved directory", [](auto& p) { add_entry(p, test::directory("con/")); }, unsafe + "'con/': unsafe directory entry"},
      {"duplicate name", [](auto& p) { add_entry(p, test::stored("menu_card.json", "{}")); },
       "archive entry mismatch: duplicate or case-colliding archive entry 'menu_card.json'"},
      {"case collision",
       [](auto& p) {
         // set_file declares meta/a.png in the manifest; the raw entry meta/A.png collides with it
         // when case is ignored, and the later name is the one reported.
         p.set_file("meta/a.png", test::to_bytes("a"));
         add_entry(p, test::stored("meta/A.png", "A"));
       },
       "archive entry mismatch: duplicate or case-colliding archive entry 'meta/A.png'"},
      {"deflated entry",
       [](auto& p) { edit_entry(p, "menu_card.json", [](auto& e) { e = test::deflated(e.name, std::string(e.data.begin(), e.data.end())); }); },
       "disallowed compression method in 'menu_card.json': only STORE (uncompressed) is allowed"},
      {"deflated before name rules", [](auto& p) { add_entry(p, test::deflated("stage/x.exe", "MZ")); },
       "disallowed compression method in 'stage/x.exe': only STORE (uncompressed) is allowed"},
      {"LZMA entry", [compressed](auto& p) { add_entry(p, compressed(14)); },
       "disallowed compression method in 'meta/packed.png': only STORE (uncompressed) is allowed"},
      {"zstd entry", [compressed](auto& p) { add_entry(p, compressed(93)); },
       "disallowed compression method in 'meta/packed.png': only STORE (uncompressed) is allowed"},
      {"NUL in a name", [nul_name](auto& p) { add_entry(p, test::stored(nul_name, "x")); },
       unsafe + "'" + nul_name + "': control characters or NUL bytes are not allowed"},
      {"encrypted entry", [encrypted](auto& p) { add_entry(p, encrypted); },
       "ZIP archive error: unsupported Zip archive: Password required to decrypt file"},
      {"lying recorded size", [lying](auto& p) { edit_entry(p, "menu_card.json", lying); }, "I/O error: CRC error"},
      {"oversize manifest", [](auto& p) { p.manifest_text = p.manifest_json() + std::string(262145, ' ').substr(p.manifest_json().size()); },
       "size limit exceeded for 'manifest.json': 262145 bytes (max 262144 bytes)"},
      {"oversize signature",
       [](auto& p) {
         // A key makes the pack carry signature.sig; padding it to 4097 bytes crosses the
         // 4096-byte cap.
         p.key = test::test_key(3);
         edit_entry(p, "signature.sig", [](auto& e) { e.data.resize(4097, ' '); });
       },
       "SIGNATURE TAMPERED \u2014 INSTALL BLOCKED: signature.sig exceeds maximum allowed size (4096 bytes)"},
      {"oversize media image", [](auto& p) { p.set_file("meta/big.png", Bytes(10485761, 1)); },
       "size limit exceeded for 'meta/big.png': 10485761 bytes (max 10485760 bytes)"},
      {"too many media",
       [](auto& p) {
         // Four image files against a limit of three.
         for (auto name : {"a.png", "b.png", "c.jpg", "d.webp"}) p.set_file(name, test::to_bytes(name));
       },
       "too many media images: found 4 (max 3)"},
      {"digest mismatch", [](auto& p) { edit_declared(p, "menu_card.json", [](auto& f) { f.sha256 = std::string(64, 'a'); }); },
       ""},
      {"size mismatch", [card_size](auto& p) { edit_declared(p, "menu_card.json", [](auto& f) { f.size += 1; }); },
       "size mismatch for 'menu_card.json': expected " + std::to_string(card_size + 1) + " bytes, got " +
           std::to_string(card_size) + " bytes"},
      {"unlisted and missing",
       [](auto& p) {
         // The extra entry has no manifest record; the wrapped hook then removes menu_card.json,
         // so one message reports both an unlisted and a missing file.
         add_entry(p, test::stored("meta/extra.png", "x"));
         auto previous = p.edit_entries;
         p.edit_entries = [previous](auto& entries) {
           previous(entries);
           std::erase_if(entries, [](auto& e) { return e.name == "menu_card.json"; });
         };
       },
       "archive entry mismatch: unlisted archive files: [\"meta/extra.png\"]; missing declared files: [\"menu_card.json\"]"},
      {"no manifest", [](auto& p) { p.edit_entries = [](auto& entries) { entries.erase(entries.begin()); }; },
       "invalid manifest: archive is missing root manifest.json"},
      {"tampered signed manifest",
       [](auto& p) {
         // The pack is signed over its own manifest; a copy with a different stage name provides
         // the text that replaces the stored manifest.json, so the signature no longer matches.
         p.key = test::test_key(3);
         auto tampered = p;
         tampered.edit_manifest = [](StageManifest& m) { m.stage_name = "Another Name"; };
         std::string text = tampered.manifest_json();
         edit_entry(p, "manifest.json", [text](auto& e) { e.data = test::to_bytes(text); });
       },
       "SIGNATURE TAMPERED \u2014 INSTALL BLOCKED: Ed25519 cryptographic signature verification failed against manifest.json"},
      {"manifest rule", [](auto& p) { p.edit_manifest = [](StageManifest& m) { m.stage_id = "Bad"; }; },
       "invalid manifest: stage_id 'Bad' must match [a-z0-9_]+"},
      {"broken triplet", [](auto& p) { p.remove_file(UCAS); },
       sandbox + "stage/ must contain an exact 3-file triplet (.pak, .utoc, .ucas), found 2 stage file(s): [\"" + PAK +
           "\", \"" + UTOC + "\"]"},
      {"pak stub mismatch", [](auto& p) { p.set_file(PAK, Bytes(100, 0)); },
       sandbox + PAK + ": " + LAYOUT +
           ".pak is not a valid empty UE5 Pak stub (expected EMPTY_PAK_STUB_347 or 0-entry unencrypted UE Pak)"},
      {"hidden chunk",
       [](auto& p) {
         // A second package whose chunk is left out of the directory index; the expected id is
         // hashed from its path in the loop.
         bend_container(p, [](auto& s) {
           s.packages.push_back({"acr/Content/kdx/r/s/Hidden.uasset", test::zen_package({"Hidden"})});
           s.hide_last_package = true;
         });
       },
       ""},
      {"wrong container id", [](auto& p) { bend_container(p, [](auto& s) { s.header_chunk_id = 0x99; }); },
       sandbox + UTOC + ": ContainerHeader chunk #1 id 0x0000000000000099 != container_id 0x00c0ffee12345678"},
      {"package id mismatch", [](auto& p) { bend_container(p, [](auto& s) { s.first_package_id = 0x42; }); }, ""},
      {"script word narrow",
       [](auto& p) { bend_container(p, [](auto& s) { s.packages[0].bytes = test::zen_package({"Stage", "K2_ExecuteConsoleCommand"}); }); },
       sandbox + UTOC + " (.ucas scan): " + LAYOUT +
           "forbidden dangerous symbol 'executeconsolecommand' found in Zen package chunk #0 NameMap entry "
           "'k2_executeconsolecommand'"},
      {"script word wide",
       [](auto& p) { bend_container(p, [](auto& s) { s.packages[0].bytes = test::zen_package({"PythonScriptPlugin"}, true); }); },
       sandbox + UTOC + " (.ucas scan): " + LAYOUT +
           "forbidden dangerous symbol 'pythonscriptplugin' found in Zen package chunk #0 NameMap entry 'pythonscriptplugin'"},
      {"unlisted header id", [](auto& p) { bend_container(p, [](auto& s) { s.extra_header_ids = {0x77}; }); },
       sandbox + UTOC + " (.ucas scan): " + LAYOUT +
           "ContainerHeader references unindexed or disallowed PackageId 0x0000000000000077"},
      {"header id without a store entry",
       [stock_tracks](auto& p) { bend_container(p, [stock_tracks](auto& s) { s.ids_without_store_entry = {stock_tracks}; }); },
       sandbox + UTOC + " (.ucas scan): " + LAYOUT +
           "ContainerHeader references unindexed or disallowed PackageId 0x35e74d8ea03b6859"},
      {"unsafe mount point", [](auto& p) { bend_container(p, [](auto& s) { s.mount_point = "../../../acr/../x"; }); },
       sandbox + UTOC + ": unsafe .utoc mount point '../../../acr/../x'"},
      {"package outside roots",
       [](auto& p) { bend_container(p, [](auto& s) { s.packages[0].path = "acr/Content/kdx/other/Maps/Stage.umap"; }); },
       sandbox + UTOC + ": package '/Game/kdx/other/maps/stage.umap' escapes allowed stage root [\"kdx/r/s/\", \"kdx/r/level_s/\", \"kdx/r/ui/\"]"},
      {"executable inside container",
       [](auto& p) { bend_container(p, [](auto& s) { s.packages[0].path = "acr/Content/kdx/r/s/tool.EXE"; }); },
       sandbox + UTOC + ": forbidden executable/script extension in 'acr/Content/kdx/r/s/tool.EXE'"},
      {"stock art",
       [](auto& p) { bend_card(p, [](MenuCard& c) { c.location.logo->package_path = "/Game/Data/UI/T_Logo"; }); },
       "invalid manifest: menu_card.json location.logo references forbidden stock UI texture '/Game/Data/UI/T_Logo'"},
      {"level outside roots", [](auto& p) { bend_card(p, [](MenuCard& c) { c.level.package_path = "/Game/Maps/Stage"; }); },
       sandbox + "menu_card.json level.package_path '/Game/Maps/Stage' escapes allowed stage root [\"kdx/r/s/\", "
                 "\"kdx/r/level_s/\", \"kdx/r/ui/\"]"},
      {"approval without sheet",
       [](auto& p) {
         // The approval file is present but its contact sheet is removed, which the gate rejects.
         p.add_art_approval();
         p.remove_file("meta/contact_sheet_menu_art.jpg");
       },
       "menu art approval gate failed: meta/menu_art_approval.json is present but meta/contact_sheet_menu_art.jpg is missing"},
      {"sheet without approval", [](auto& p) { p.set_file("meta/contact_sheet_menu_art.jpg", test::to_bytes("jpg")); },
       "menu art approval gate failed: meta/contact_sheet_menu_art.jpg is present without meta/menu_art_approval.json"},
  };
  for (const auto& c : cases) {
    // A fresh pack per case keeps each bend isolated.
    TestPack pack = test::test_pack();
    c.bend(pack);
    std::string expected = c.message;
    // The expected digest is the real SHA-256 of the card JSON, which differs from the declared
    // all-'a' value.
    if (c.name == "digest mismatch")
      expected = "integrity check failed for 'menu_card.json': expected " + std::string(64, 'a') + ", got " +
                 sha256_hex(test::menu_card_json(test::valid_menu_card()));
    if (c.name == "hidden chunk") {
      auto hidden = test::package_id_of_path("acr/Content/kdx/r/s/Hidden.uasset");
      // The hidden package is chunk #1 of type 1, with its id shown as 0x plus 16 hex digits.
      expected = sandbox + UTOC + ": unindexed hidden chunk #1 (type=1, id=" + fmt::format("{:#018x}", hidden) +
                 ") not present in directory index";
    }
    if (c.name == "package id mismatch")
      expected = sandbox + UTOC + ": chunk #0 FPackageId 0x0000000000000042 does not match indexed path hash " +
                 fmt::format("{:#018x}", test::package_id_of_path("acr/Content/kdx/r/s/Maps/Stage.umap"));
    EXPECT_EQ(failure(pack), expected) << c.name;
  }
}

// Directory entries are skipped whatever their method, encryption flag or data, unlike the refused
// "x./", which fails on its name.
TEST_F(VerifyPack, DirectoryEntriesAreIgnoredWhateverTheirMethodOrFlags) {
  auto pack = test::test_pack();
  auto lzma = test::directory("meta/");
  lzma.method = 14;
  auto encrypted = test::directory("stage/");
  encrypted.flags |= 1;
  auto with_data = test::stored("level/", "directory data nobody reads");
  with_data.method = 93;
  for (const auto& entry : {lzma, encrypted, with_data}) add_entry(pack, entry);
  auto verified = open(pack);
  EXPECT_TRUE(verified.has_value()) << verified.error().message();
}

TEST_F(VerifyPack, AllocationFailureIsAnErrorNotAnException) {
  // A codec that runs out of memory, as a pack asking for a huge buffer would make it.
  struct NoMemory final : BlockCodec {
    // create_state throws instead of returning an error.
    tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override { throw std::bad_alloc(); }
  };
  auto pack = test::test_pack();
  // Oodle-compressed blocks force the codec to be used, so the throw is reached.
  bend_container(pack, [](auto& s) { s.oodle_blocks = true; });
  auto path = dir_ / "stage.kdxstage";
  pack.write(path);
  auto result = open_stage_pack(path, {}, NoMemory());
  ASSERT_FALSE(result.has_value());
  // The bad_alloc surfaces as an I/O error carrying the out-of-memory OS message instead of
  // escaping as an exception.
  EXPECT_EQ(result.error().message(), "I/O error: Cannot allocate memory (os error 12)");
  EXPECT_TRUE(is_pack_fault(result.error())) << "only another copy of the pack can mend it";
}

TEST_F(VerifyPack, NotAnArchive) {
  auto path = dir_ / "junk.kdxstage";
  // The file starts with the zip signature bytes but has no valid archive structure.
  test::write_file(path, test::to_bytes("PK but not really a zip archive at all"));
  auto r = open_stage_pack(path, {}, NoOodle());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "ZIP archive error: invalid Zip archive: Not a zip archive");
  // A path that does not exist fails with the Io kind instead of a zip error.
  auto missing = open_stage_pack(dir_ / "none.kdxstage", {}, NoOodle());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, CoreError::Kind::Io);
}

}  // namespace
}  // namespace kdx
