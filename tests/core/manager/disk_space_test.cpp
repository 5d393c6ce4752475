#include "core/manager/disk_space.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif

#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// What the system itself reports as free to this user on the volume of the folder `path`.
double system_free_bytes(const std::filesystem::path& path) {
#ifdef _WIN32
  ULARGE_INTEGER available{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr));
  return static_cast<double>(available.QuadPart);
#else
  struct statvfs st {};
  EXPECT_EQ(::statvfs(path.c_str(), &st), 0);
  return static_cast<double>(st.f_bavail) * st.f_frsize;
#endif
}

TEST(FreeDiskSpace, MissingFolderIsMeasuredAtItsNearestExistingAncestor) {
  test::TempDir dir;
  auto existing = free_disk_space(dir.path());
  ASSERT_TRUE(existing) << existing.error().message();
  auto missing = free_disk_space(dir / "acr" / "Content" / "Paks" / "~mods");
  ASSERT_TRUE(missing) << missing.error().message();
  EXPECT_GT(*missing, 0u);
  // Both figures come from the same volume; other writers may change it between the calls.
  EXPECT_NEAR(static_cast<double>(*missing), system_free_bytes(dir.path()), 64.0 * 1024 * 1024);
}

TEST(FreeDiskSpace, RelativePathWithoutExistingAncestorIsAnIoError) {
  auto r = free_disk_space("no-such-folder-kdx/inner");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CoreError::Kind::Io);
}

TEST(DiskVolumeRoot, TheMountPointOfTheVolumeOrOfTheNearestExistingAncestor) {
#ifndef _WIN32  // mount points of Linux's own volumes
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
#endif
  test::TempDir dir;
  auto missing = disk_volume_root(dir / "acr" / "Content" / "Paks" / "~mods");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, *disk_volume_root(dir.path()));
  EXPECT_FALSE(disk_volume_root("no-such-folder-kdx/inner"));
}

}  // namespace
}  // namespace kdx
