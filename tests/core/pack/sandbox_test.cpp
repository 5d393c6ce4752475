/*
 * Tests the payload sandbox, which inspects a stage container's .utoc table of contents and,
 * through run_payload_sandbox, the matching .ucas inside a zip. The check helper builds a
 * container from a spec and runs sandbox_check_payload with the fixed arguments "r" and "s". It
 * folds the result into one string, so each expectation compares either "ok N" or the full
 * rejection text. Expected rejections are built from P, which carries the container path U that
 * every sandbox message names.
 */
#include "core/pack/sandbox.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/pack/zip_archive.hpp"
#include "platform/block_codec.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/utoc_builder.hpp"

namespace kdx {
namespace {

const std::string U = "stage/u.utoc";
const std::string P = "security sandbox rejected pack: " + U + ": ";

// A null card leaves only the default stage root allowed. On success the string is "ok " plus
// indexed_file_count, for example "ok 1" for the single-package default spec.
std::string check(const test::StageContainerSpec& spec, const MenuCard* card = nullptr) {
  auto container = test::build_stage_container(spec);
  auto r = sandbox_check_payload(U, container.utoc, "r", "s", card);
  return r ? "ok " + std::to_string(r->indexed_file_count) : r.error().message();
}

TEST(Sandbox, MountPointsAndPaths) {
  auto spec = test::stage_container_spec();
  EXPECT_EQ(check(spec), "ok 1");
  // A mount point that climbs out with ../ is still accepted when the joined path lands in
  // acr/Content/. The package id must then be hashed from the resolved full path, or the id check
  // would reject the package.
  spec.mount_point = "../../../acr/Content/";
  spec.packages[0].path = "kdx/r/s/Maps/Stage.umap";
  spec.first_package_id = test::package_id_of_path("acr/Content/kdx/r/s/Maps/Stage.umap");
  EXPECT_EQ(check(spec), "ok 1");
  // A drive-letter mount point is refused on its own, with the package path still valid.
  spec.mount_point = "C:/x/";
  EXPECT_EQ(check(spec), P + "unsafe .utoc mount point 'C:/x/'");

  struct Case {
    std::string path;
    std::string message;
  };
  // The root-escape message shows the path rewritten from acr/Content/ to /Game/, which is the
  // form compared against the allowed roots.
  const Case cases[] = {
      {"acr/Content/kdx/r/s//Maps/x.umap", P + "path traversal or empty segment in 'acr/Content/kdx/r/s//Maps/x.umap'"},
      {"acr/Content/kdx/r/s/a:b.umap", P + "unsafe internal path 'acr/Content/kdx/r/s/a:b.umap'"},
      {"acr/Content/kdx/r/s/run.lua", P + "forbidden executable/script extension in 'acr/Content/kdx/r/s/run.lua'"},
      {"acr/Other/kdx/r/s/x.umap", P + "package 'acr/Other/kdx/r/s/x.umap' is outside acr/Content/ (blocked by stage sandbox)"},
      {"acr/Content/kdx/r/s2/x.umap", P + "package '/Game/kdx/r/s2/x.umap' escapes allowed stage root [\"kdx/r/s/\"]"},
  };
  // Each case starts from a fresh valid spec and changes only the first package path, so exactly
  // one rule can fire; the path is streamed to name the failing case.
  for (const auto& c : cases) {
    auto bad = test::stage_container_spec();
    bad.packages[0].path = c.path;
    EXPECT_EQ(check(bad), c.message) << c.path;
  }
}

TEST(Sandbox, MenuCardWidensTheRoots) {
  auto spec = test::stage_container_spec();
  spec.packages[0].path = "acr/Content/kdx/r/level_a/Maps/Stage.umap";
  // The path in the message is lowercased, so roots are matched on a lowercased /Game/ form.
  EXPECT_EQ(check(spec), P + "package '/Game/kdx/r/level_a/maps/stage.umap' escapes allowed stage root [\"kdx/r/s/\"]");
  // The card's level row name "Level_A" adds a root that matches the lowercased level_a directory,
  // so the same package now passes.
  auto card = test::valid_menu_card();
  card.level.row_name = "Level_A";
  EXPECT_EQ(check(spec, &card), "ok 1");
}

// Builds a .utoc by hand from the parsed entries and blocks of a valid container, with a directory
// index in which two files both point at chunk index 0.
TEST(Sandbox, TwoFilesNamingOneChunkCountTwice) {
  auto container = test::build_stage_container(test::stage_container_spec());
  auto info = validate_stage_utoc(container.utoc);
  ASSERT_TRUE(info.has_value());
  test::UtocFixture utoc;
  utoc.header.container_id = info->container_id;
  utoc.header.container_flags = CONTAINER_FLAG_INDEXED;
  for (std::size_t i = 0; i < info->chunk_ids.size(); ++i)
    utoc.entries.push_back({info->chunk_ids[i], info->offsets_and_lengths[i]});
  utoc.blocks = info->compression_blocks;
  utoc.directory_index = test::RawDirectoryIndex::of_files(
      {{"acr/Content/kdx/r/s/Other.uasset", 0}, {"acr/Content/kdx/r/s/Maps/Stage.umap", 0}}).bytes();
  // The null card keeps the default roots; both file paths sit under kdx/r/s/.
  auto r = sandbox_check_payload(U, utoc.build(), "r", "s", nullptr);
  // The later file in walk order names the chunk last; its id must be the chunk's.
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // A chunk named by two files is not rejected: each file is counted and each yields a package id.
  EXPECT_EQ(r->indexed_file_count, 2u);
  EXPECT_EQ(r->indexed_package_ids.size(), 2u);
}

// The zip holds only x.png, so no .ucas matches U. The run must fail with the missing-entry
// message instead of passing the container unscanned.
TEST(Sandbox, MissingUcasRejectsInsteadOfSkippingTheScan) {
  test::TempDir dir;
  auto container = test::build_stage_container(test::stage_container_spec());
  test::write_zip(dir / "p.zip", {test::stored("x.png", "x")});
  auto archive = ZipArchive::open(dir / "p.zip");
  ASSERT_TRUE(archive.has_value());
  PayloadSet payloads;
  payloads.paks.push_back({"stage/u.pak", container.pak});
  payloads.utocs.push_back({U, container.utoc});
  // Every decompressor request fails, so the expected text confirms the missing .ucas is what
  // stops the run, not the codec.
  struct NoCodec final : BlockCodec {
    tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
      return tl::unexpected(std::string("none"));
    }
  } codec;
  auto r = run_payload_sandbox(*archive, payloads, "r", "s", nullptr, codec);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "security sandbox rejected pack: " + U + " (.ucas scan): no matching .ucas entry in the pack");
}

}  // namespace
}  // namespace kdx
