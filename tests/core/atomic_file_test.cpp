/*
 * Checks the atomic file writer and the verified copy in a real temporary folder.
 * write_file_atomic writes through a temporary sibling, replaces the target and returns the
 * SHA-256 hex of what it wrote. In each failing case tested, it removes the temporary and leaves
 * the old target as it was. A FileOps object lets a test make one kind of file step fail.
 * copy_verified copies a file, compares its digest with an expected one given in either letter
 * case, and leaves no destination when they differ.
 */
#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/digest.hpp"
#include "base/path_text.hpp"
#include "support/file_faults.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Reads the whole file in binary mode, so the contents compare byte for byte.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts the entries directly inside a folder, to see that nothing but the target is left.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(WriteFileAtomic, CreatesFoldersReplacesAndLeavesNoTemporary) {
  test::TempDir dir;
  auto target = dir / "a/b/record.json";
  // The folders a and b do not exist yet, so this first write has to create them.
  auto first = write_file_atomic(target, std::string_view("old"));
  ASSERT_TRUE(first) << first.error().message();
  auto second = write_file_atomic(target, std::string_view("new content"));
  ASSERT_TRUE(second);
  EXPECT_EQ(read_all(target), "new content");
  EXPECT_EQ(*second, sha256_hex(std::string_view("new content")));
  // Only record.json remains, so neither write left its temporary behind.
  EXPECT_EQ(entries(dir / "a/b"), 1u);
}

TEST(WriteFileAtomic, EmptyBufferGivesEmptyFileAndEmptyDigest) {
  test::TempDir dir;
  auto r = write_file_atomic(dir / "empty", std::string_view(""));
  ASSERT_TRUE(r);
  // The digest of no bytes equals the value the digest test expects for an empty string.
  EXPECT_EQ(*r, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(std::filesystem::file_size(dir / "empty"), 0u);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Names go through path_to_utf8, so they compare as UTF-8 strings on every platform.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(path_to_utf8(entry.path().filename()));
  return names;
}

// A write that cannot finish takes its temporary away again and leaves the target as it was; the
// error names the file it failed on.
TEST(WriteFileAtomic, AFailedWriteLeavesNoTemporaryAndTheTargetAsItWas) {
  // Builds file operations whose hook returns the given error code for the given kind of step.
  auto failing = [](FileOpKind kind, std::errc error) {
    return std::make_unique<test::HookFileOps>(
        kind, [error](const auto&, const auto&) { return std::make_error_code(error); });
  };
  const struct {
    const char* what;
    bool target_is_folder;
    std::unique_ptr<FileOps> ops;
    const char* named;  // what the error's text names after "I/O error: '<folder>/"; none when null
  } cases[] = {
      {"the target is a folder", true, nullptr, "record.json': "},
      {"the disk fills while writing", false, failing(FileOpKind::Write, std::errc::no_space_on_device),
       "record.json.kdx_tmp_"},
      {"the flush fails", false, failing(FileOpKind::SyncFile, std::errc::io_error), "record.json.kdx_tmp_"},
      {"the read-back fails", false, failing(FileOpKind::OpenRead, std::errc::io_error), nullptr},
      {"the folder is not writable at the rename", false, failing(FileOpKind::Rename, std::errc::permission_denied),
       "record.json': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    auto target = dir / "record.json";
    // A folder with a child in it stands at the target, so the write fails without any injected
    // fault.
    if (c.target_is_folder)
      std::filesystem::create_directories(target / "child");
    else
      ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
    // A case with no injected operations uses the real file operations.
    auto r = write_file_atomic(c.ops ? *c.ops : real_file_ops(), target,
                               std::span(reinterpret_cast<const std::uint8_t*>("new"), 3));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, CoreError::Kind::Io);
    // Whichever step failed, the folder holds only the target, so no temporary is left.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"record.json"});
    if (c.target_is_folder)
      EXPECT_TRUE(std::filesystem::is_directory(target / "child"));
    else
      EXPECT_EQ(read_all(target), "old");
    // The text names the temporary when writing or flushing fails, and the target when the target
    // is a folder or the rename fails. For the read-back only the I/O prefix is checked. dir / ""
    // gives the folder with a trailing separator, so the file name follows it directly.
    const std::string named = c.named ? "I/O error: '" + path_to_utf8(dir / "") + c.named : "I/O error: ";
    EXPECT_TRUE(r.error().message().starts_with(named)) << r.error().message();
  }
}

TEST(CopyVerified, AcceptsAnyCaseAndRefusesAWrongDigest) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "src", std::string_view("abc")));
  // The expected digest is given in upper case and the returned one is lower case, so the
  // comparison ignores case.
  auto ok = copy_verified(dir / "src", dir / "out/dst", std::string_view("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(*ok, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(read_all(dir / "out/dst"), "abc");

  auto bad = copy_verified(dir / "src", dir / "dst2", std::string_view("00"));
  ASSERT_FALSE(bad);
  // The message keeps the expected text as it was given, 00, beside the digest actually read.
  EXPECT_EQ(bad.error().message(), "integrity check failed for '" + (dir / "dst2").string() +
                                       "': expected 00, got ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // When the digests differ, the destination file is not left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "dst2"));
}

TEST(CopyVerified, EmptySourceAndMissingSource) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "empty", std::string_view("")));
  // With no expected digest given, the copy only has to succeed.
  EXPECT_TRUE(copy_verified(dir / "empty", dir / "copy"));
  auto missing = copy_verified(dir / "nope", dir / "copy2");
  ASSERT_FALSE(missing);
  // A missing source is reported as an I/O error, not as an integrity error.
  EXPECT_EQ(missing.error().kind, CoreError::Kind::Io);
}

}  // namespace
}  // namespace kdx
