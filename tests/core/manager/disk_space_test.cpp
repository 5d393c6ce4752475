#include "core/manager/disk_space.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "support/temp_dir.hpp"

namespace kdx {
namespace {

TEST(FreeDiskSpace, MissingFolderIsMeasuredAtItsNearestExistingAncestor) {
  test::TempDir dir;
  auto existing = free_disk_space(dir.path());
  ASSERT_TRUE(existing) << existing.error().message();
  auto missing = free_disk_space(dir / "acr" / "Content" / "Paks" / "~mods");
  ASSERT_TRUE(missing) << missing.error().message();
  struct statvfs st {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
  EXPECT_GT(*missing, 0u);
  // Both figures come from the same volume; other writers may change it between the calls.
  EXPECT_NEAR(static_cast<double>(*missing), static_cast<double>(st.f_bavail) * st.f_frsize, 64.0 * 1024 * 1024);
}

TEST(FreeDiskSpace, RelativePathWithoutExistingAncestorIsAnIoError) {
  auto r = free_disk_space("no-such-folder-kdx/inner");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CoreError::Kind::Io);
}

TEST(DiskVolumeRoot, TheMountPointOfTheVolumeOrOfTheNearestExistingAncestor) {
  struct Case {
    std::filesystem::path path;
    std::filesystem::path root;
  };
  for (const auto& c : {Case{"/", "/"}, Case{"/proc/self/fd", "/proc"}, Case{"/proc/no such/~mods", "/proc"},
                        Case{"/proc/../proc/self", "/proc"}}) {
    auto root = disk_volume_root(c.path);
    ASSERT_TRUE(root) << c.path << ": " << root.error().message();
    EXPECT_EQ(*root, c.root) << c.path;
  }
  test::TempDir dir;
  auto missing = disk_volume_root(dir / "acr" / "Content" / "Paks" / "~mods");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, *disk_volume_root(dir.path()));
  EXPECT_FALSE(disk_volume_root("no-such-folder-kdx/inner"));
}

}  // namespace
}  // namespace kdx
