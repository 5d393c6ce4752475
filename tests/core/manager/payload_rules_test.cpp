/*
 * Tests the in-memory helpers of the operation preview that sort out payload files. They decide
 * which extensions count as containers and when a manifest's legacy_replaces covers the legacy
 * files found. They also pick out a manifest's container entries, give their bare file names and
 * sum them into the bytes an install needs. Every check works on paths and manifests in memory and
 * touches no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/manager/operation_preview.hpp"

namespace kdx {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(ContainerExtension, OnlyPakUtocAndUcasInAnyAsciiCase) {
  struct Case {
    const char* path;
    bool expected;
  };
  // Only the last extension counts, compared ignoring ASCII case. The parked .kdx-off name, a bare
  // "pak" without a dot, ".paks", an empty extension and a non-ASCII byte before "pak" all fail.
  for (const auto& c : std::initializer_list<Case>{{"a.pak", true},
                                                   {"dir/a.UTOC", true},
                                                   {"a.b.UcAs", true},
                                                   {"a.pak.kdx-off", false},
                                                   {"pak", false},
                                                   {"a.json", false},
                                                   {"a.paks", false},
                                                   {"a.", false},
                                                   {"a.\xFFpak", false}}) {
    EXPECT_EQ(has_container_extension(c.path), c.expected) << c.path;
  }
}

TEST(LegacyReplacement, EveryStemMustBeListedIgnoringAsciiCase) {
  StageManifest manifest;
  Paths legacy = {"/m/zz_tellune_registry_P.pak", "/m/ZZ_Tellune_Stage_P.utoc"};
  // Without legacy_replaces, no legacy file is ever taken as replaced.
  EXPECT_FALSE(replaces_legacy_files(manifest, legacy));
  manifest.legacy_replaces = std::vector<std::string>{"ZZ_TELLUNE_REGISTRY_P"};
  // One of the two stems listed is not enough: every legacy file's stem must be listed.
  EXPECT_FALSE(replaces_legacy_files(manifest, legacy));
  manifest.legacy_replaces->push_back("zz_tellune_stage_p");
  EXPECT_TRUE(replaces_legacy_files(manifest, legacy));
  // A legacy file whose stem is not listed is not covered either.
  EXPECT_FALSE(replaces_legacy_files(manifest, Paths{"/m/.pak"}));
}

TEST(PayloadEntries, KeepTheContainerFilesInManifestOrderAndSaturateTheirSizes) {
  StageManifest manifest;
  // The json and jpg entries are not containers and drop out. b.utoc and a.pak stay in manifest
  // order, and their names lose the folder.
  manifest.files = {{"menu_card.json", 5, ""},
                    {"stage/b.utoc", 20, ""},
                    {"media/x.jpg", 7, ""},
                    {"stage/a.pak", 10, ""}};
  auto entries = payload_entries(manifest);
  EXPECT_EQ(payload_file_names(entries), (std::vector<std::string>{"b.utoc", "a.pak"}));
  // 20 + 10 = 30 bytes of payload, plus 4194304, gives 4194334.
  EXPECT_EQ(install_bytes_needed(entries), 4194334u);
  // A size 5 below the maximum makes the sum overflow. The result saturates at the largest uint64
  // instead of wrapping round.
  manifest.files[3].size = ~std::uint64_t(0) - 5;
  EXPECT_EQ(install_bytes_needed(payload_entries(manifest)), ~std::uint64_t(0));
}

}  // namespace
}  // namespace kdx
