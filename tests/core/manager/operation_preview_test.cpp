/*
 * Tests the previews of install and removal: which files each would add, replace or delete, how
 * many bytes it needs and which signature status the pack gets. The first test covers, on its own,
 * which foreign packs are merged into the registry and how the registry container name follows
 * from them. The fixture tests preview against the staged game folders of StageOperationsFixture,
 * then often run install and check the disk against the preview. write_catalog replaces the
 * official keys on the shared services before writing a signed catalog, so every preview after it
 * is judged by that catalog.
 */
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "core/atomic_file.hpp"
#include "core/manager/operation_preview.hpp"
#include "core/manager/registry_naming.hpp"
#include "stage_operations_fixture.hpp"
#include "support/crash_harness.hpp"
#include "support/test_keys.hpp"
#include "support/trust_catalog_files.hpp"

namespace kdx {
namespace {

using test::write_text_file;
using Paths = std::vector<std::filesystem::path>;

// Builds a ForeignPack from the four fields the tests vary: stem, optional utoc path, parked flag
// and version-2 flag.
ForeignPack foreign(std::string stem, std::optional<std::filesystem::path> utoc, bool parked = false,
                    bool version_2 = false) {
  ForeignPack pack;
  pack.stem = std::move(stem);
  pack.utoc_path = std::move(utoc);
  pack.parked = parked;
  pack.is_version_2 = version_2;
  return pack;
}

TEST(IncludedForeignPacks, OnlyActiveWholeStemMatchesWithAUtocAreMergedAndNamed) {
  test::TempDir dir;
  for (auto name : {"Alpha_P.utoc", "Beta_2_P.utoc", "Gamma_2_P.utoc"}) write_text_file(dir / name, "utoc");
  ModsScan scan;
  // Five packs: Alpha is active with a utoc, Beta is parked, Delta's utoc file is never written,
  // Gamma is active and version 2, and NoUtoc has no utoc path at all.
  scan.foreign_packs = {foreign("Alpha_P", dir / "Alpha_P.utoc"), foreign("Beta_2_P", dir / "Beta_2_P.utoc", true, true),
                        foreign("Delta_P", dir / "Delta_P.utoc"), foreign("Gamma_2_P", dir / "Gamma_2_P.utoc", false, true),
                        foreign("NoUtoc_P", std::nullopt)};
  // An empty include list merges nothing, whatever the scan holds.
  EXPECT_TRUE(collect_included_foreign_packs(scan, {}).stems.empty());

  // Stems match whole and ignoring ASCII case. "Gamma" is only a prefix of Gamma_2_P and matches
  // nothing. Beta is parked, Delta has no utoc file on disk and NoUtoc has no utoc, so only
  // Alpha_P is kept, in the scan's own spelling.
  std::vector<std::string> included = {"ALPHA_P", "beta_2_p", "delta_p", "nOutoc_p", "Gamma"};
  auto collected = collect_included_foreign_packs(scan, included);
  EXPECT_EQ(collected.stems, std::vector<std::string>{"Alpha_P"});
  EXPECT_EQ(collected.utoc_paths, Paths{dir / "Alpha_P.utoc"});
  // With only Alpha_P merged, the plain registry name is chosen.
  EXPECT_EQ(choose_registry_container_name(scan, collected.stems), "zz_kdx_registry_P");

  // The full Gamma stem now matches. It is merged after Alpha, and merging a version-2 pack
  // switches the name to the _3_ form.
  included.push_back("GAMMA_2_P");
  collected = collect_included_foreign_packs(scan, included);
  EXPECT_EQ(collected.stems, (std::vector<std::string>{"Alpha_P", "Gamma_2_P"}));
  EXPECT_EQ(choose_registry_container_name(scan, collected.stems), "zz_kdx_registry_3_P");
  // The parked version-2 Beta_2_P still gives the plain name, so its version flag alone does not
  // pick the _3_ form.
  EXPECT_EQ(choose_registry_container_name(scan, std::vector<std::string>{"Beta_2_P"}), "zz_kdx_registry_P");
  // Maps the _3_ name to the plain one. With a lowercase "p" the name is not taken for the _3_
  // form, and the _3_ name comes back instead.
  EXPECT_EQ(other_registry_container_name("zz_kdx_registry_3_P"), "zz_kdx_registry_P");
  EXPECT_EQ(other_registry_container_name("zz_kdx_registry_3_p"), "zz_kdx_registry_3_P");
}

// Joins gtest with StageOperationsFixture, which supplies g (folders and manager), services, pack,
// install and free_bytes as used below.
class OperationPreviewTest : public ::testing::Test, protected test::StageOperationsFixture {
 protected:
  // Turns bare names into paths in the fixture's ~mods folder in the given order, because the
  // previews are compared as ordered lists.
  Paths in_mods(std::initializer_list<const char*> names) const {
    Paths paths;
    for (auto name : names) paths.push_back(g.mods / name);
    return paths;
  }

  // A trust catalog signed by the official test key that revokes or approves `digest`.
  void write_catalog(const std::string& digest, bool revoked) {
    // The test key becomes the only official key on services, so a catalog written with it is the
    // one the previews consult.
    auto official = test::test_key(0x51);
    services.official_keys = {official.public_hex()};
    // Revoking passes the digest second with a 64-character filler first, and approving swaps the
    // two, so each catalog names the pack in one role only.
    auto catalog = revoked ? test::trust_catalog_text(std::string(64, 'a'), digest)
                           : test::trust_catalog_text(digest, std::string(64, 'b'));
    test::write_trust_catalog(g.data / "trust", official, catalog);
  }
};

TEST_F(OperationPreviewTest, FirstInstallAddsTheStageAndTheContainerThenAnUpdateReplacesThem) {
  auto path = pack("s");
  auto first = preview_install(g.manager, path, services);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->operation, JournalOperation::Install);
  // Six files: the stage's three containers, then the registry's pak, utoc and ucas as the last
  // three.
  EXPECT_EQ(first->files_to_add.size(), 6u);
  EXPECT_EQ(Paths(first->files_to_add.end() - 3, first->files_to_add.end()),
            in_mods({"zz_kdx_registry_P.pak", "zz_kdx_registry_P.utoc", "zz_kdx_registry_P.ucas"}));
  EXPECT_TRUE(first->files_to_replace.empty());
  EXPECT_EQ(first->bytes_free, free_bytes);
  // No catalog is written in this test, so the pack previews as Unsigned.
  EXPECT_TRUE(std::holds_alternative<Unsigned>(first->signature_status));

  ASSERT_TRUE(install(path));
  // Once the stage is installed, the same pack previews as an Update, and all six files move from
  // add to replace.
  auto update = preview_install(g.manager, path, services);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->operation, JournalOperation::Update);
  EXPECT_TRUE(update->files_to_add.empty());
  EXPECT_EQ(update->files_to_replace.size(), 6u);
}

TEST_F(OperationPreviewTest, LegacyFilesAreMigratedOnlyWhenThePackReplacesThem) {
  // A legacy-named file is present, but the plain pack has no legacy_replaces, so nothing is
  // marked for deletion.
  write_text_file(g.mods / "zz_tellune_registry_P.pak", "legacy");
  auto plain = preview_install(g.manager, pack("s"), services);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->legacy_migration);
  EXPECT_TRUE(plain->files_to_delete.empty());

  auto migrating = pack("s", [](test::TestPack& p) {
    // The stem is listed in uppercase. It still matches the lowercase legacy file, because stems
    // are compared ignoring ASCII case.
    p.edit_manifest = [](StageManifest& m) { m.legacy_replaces = std::vector<std::string>{"ZZ_TELLUNE_REGISTRY_P"}; };
  });
  auto preview = preview_install(g.manager, migrating, services);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->legacy_migration);
  EXPECT_EQ(preview->files_to_delete, in_mods({"zz_tellune_registry_P.pak"}));

  // The real install must delete exactly what the preview listed and report it in
  // removed_legacy_files.
  auto installed = install(migrating);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->removed_legacy_files, in_mods({"zz_tellune_registry_P.pak"}));
  EXPECT_FALSE(std::filesystem::exists(g.mods / "zz_tellune_registry_P.pak"));
}

TEST_F(OperationPreviewTest, RemovalPreviewsTheLastStageAndAStageAmongOthers) {
  ASSERT_TRUE(install(pack("s")));
  auto last = preview_removal(g.manager, "s", services);
  ASSERT_TRUE(last);
  // Removing the only stage needs no bytes and replaces nothing. Both the stage containers and the
  // registry containers are deleted.
  EXPECT_EQ(last->bytes_needed, 0u);
  EXPECT_TRUE(last->files_to_replace.empty());
  EXPECT_EQ(last->files_to_delete,
            in_mods({"zz_kdx_r_s_P.pak", "zz_kdx_r_s_P.utoc", "zz_kdx_r_s_P.ucas", "zz_kdx_registry_P.pak",
                     "zz_kdx_registry_P.utoc", "zz_kdx_registry_P.ucas"}));
  EXPECT_EQ(last->operation, JournalOperation::Remove);

  // With a second stage installed, the registry's ucas is deleted before previewing. The preview
  // still lists three registry files to replace and three stage files to delete, and asks for
  // 4194304 bytes.
  ASSERT_TRUE(install(pack("t")));
  std::filesystem::remove(g.mods / "zz_kdx_registry_P.ucas");
  auto among = preview_removal(g.manager, "s", services);
  ASSERT_TRUE(among);
  EXPECT_EQ(among->bytes_needed, 4194304u);
  EXPECT_EQ(among->files_to_replace.size(), 3u);
  EXPECT_EQ(among->files_to_delete.size(), 3u);

  // An unknown stage is an error, not an empty preview.
  auto missing = preview_removal(g.manager, "x", services);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), CoreError::stage_not_installed("x"));
}

TEST_F(OperationPreviewTest, TheCatalogApprovesOrRevokesByThePacksDigest) {
  auto path = pack("s");
  // The catalog identifies the pack by the SHA-256 of the pack file itself.
  auto digest = hash_file_sha256(path)->sha256;
  write_catalog(digest, false);
  auto approved = preview_install(g.manager, path, services);
  ASSERT_TRUE(approved) << approved.error().message();
  EXPECT_TRUE(std::holds_alternative<CatalogVerified>(approved->signature_status));

  write_catalog(digest, true);
  // Both trees are snapshotted without lock files. Equality after the refused install shows that a
  // revoked pack writes nothing to ~mods or the data folder.
  auto before = test::snapshot_trees({g.mods, g.data}, test::is_lock_file);
  auto revoked = install(path);
  ASSERT_FALSE(revoked);
  EXPECT_EQ(revoked.error().kind, CoreError::Kind::PackRevoked);
  EXPECT_NE(revoked.error().message().find("pack SHA-256 " + digest + " is revoked in official TrustCatalog"),
            std::string::npos);
  EXPECT_EQ(test::snapshot_trees({g.mods, g.data}, test::is_lock_file), before);
  // The preview is refused as well once the digest is revoked.
  EXPECT_FALSE(preview_install(g.manager, path, services));
}

TEST_F(OperationPreviewTest, APackWithoutContactSheetTakesAwayTheOldOne) {
  // Installing with art approval leaves a contact sheet. Reinstalling the same stage without one
  // must delete it, not keep the old sheet.
  ASSERT_TRUE(install(pack("s", [](test::TestPack& p) { p.add_art_approval(); })));
  auto sheet = *g.manager.contact_sheet_path("s");
  ASSERT_TRUE(std::filesystem::exists(sheet));
  ASSERT_TRUE(install(pack("s")));
  EXPECT_FALSE(std::filesystem::exists(sheet));
}

}  // namespace
}  // namespace kdx
