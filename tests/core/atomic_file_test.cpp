#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/digest.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(WriteFileAtomic, CreatesFoldersReplacesAndLeavesNoTemporary) {
  test::TempDir dir;
  auto target = dir / "a/b/record.json";
  auto first = write_file_atomic(target, std::string_view("old"));
  ASSERT_TRUE(first) << first.error().message();
  auto second = write_file_atomic(target, std::string_view("new content"));
  ASSERT_TRUE(second);
  EXPECT_EQ(read_all(target), "new content");
  EXPECT_EQ(*second, sha256_hex(std::string_view("new content")));
  EXPECT_EQ(entries(dir / "a/b"), 1u);
}

TEST(WriteFileAtomic, EmptyBufferGivesEmptyFileAndEmptyDigest) {
  test::TempDir dir;
  auto r = write_file_atomic(dir / "empty", std::string_view(""));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(std::filesystem::file_size(dir / "empty"), 0u);
}

TEST(WriteFileAtomic, FailedRenameKeepsTargetAndTemporary) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "target_is_a_folder/child");
  auto r = write_file_atomic(dir / "target_is_a_folder", std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CoreError::Kind::Io);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target_is_a_folder/child"));
  EXPECT_EQ(entries(dir.path()), 2u);  // the folder and the temporary sibling
}

TEST(CopyVerified, AcceptsAnyCaseAndRefusesAWrongDigest) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "src", std::string_view("abc")));
  auto ok = copy_verified(dir / "src", dir / "out/dst", std::string_view("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(*ok, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(read_all(dir / "out/dst"), "abc");

  auto bad = copy_verified(dir / "src", dir / "dst2", std::string_view("00"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "integrity check failed for '" + (dir / "dst2").string() +
                                       "': expected 00, got ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(std::filesystem::exists(dir / "dst2"));
}

TEST(CopyVerified, EmptySourceAndMissingSource) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "empty", std::string_view("")));
  EXPECT_TRUE(copy_verified(dir / "empty", dir / "copy"));
  auto missing = copy_verified(dir / "nope", dir / "copy2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CoreError::Kind::Io);
}

}  // namespace
}  // namespace kdx
