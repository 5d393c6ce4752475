#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/processes.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// A handle of the test's own, opened with the given sharing; the check cannot tell it from
// another process's.
class Held {
 public:
  Held(const std::filesystem::path& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Held() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A share-nothing open fails beside any other open that reads or writes the file, whatever that
// open shares; only an open for its attributes alone leaves it be.
TEST(LockedGameFiles, AFileOpenForItsDataCountsAndOneOpenForAttributesDoesNot) {
  test::TempDir dir;
  const std::filesystem::path files[] = {dir / "acr.exe", dir / "acr-Win64-Shipping.exe", dir / "pakchunk0-Windows.utoc"};
  for (const auto& file : files) std::ofstream(file, std::ios::binary) << "x";
  EXPECT_EQ(find_file_held_open(files, default_process_root()), std::nullopt);
  {
    Held attributes(files[0], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(attributes.open());
    EXPECT_EQ(find_file_held_open(files, default_process_root()), std::nullopt);
  }
  {
    Held exclusive(files[2], GENERIC_READ, 0);
    ASSERT_TRUE(exclusive.open());
    Held shared(files[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(shared.open());
    EXPECT_EQ(find_file_held_open(files, default_process_root()), 1u);
  }
  // A missing candidate fails with another error and is passed over.
  const std::filesystem::path missing[] = {dir / "gone.exe"};
  EXPECT_EQ(find_file_held_open(missing, default_process_root()), std::nullopt);
}

TEST(GameWindow, NoGameWindowIsFoundWhereNoneIsOpen) {
  constexpr std::string_view kNames[] = {"acr.exe"};
  EXPECT_EQ(find_running_program(kNames, default_process_root()), std::nullopt);
}

}  // namespace
}  // namespace kdx
