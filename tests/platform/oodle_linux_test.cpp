/*
 * Checks program_folder and OodleCodec on Linux. The codec looks for its shared runtime only in
 * the folder it was given. It reports a missing file, or a library without the decompress entry
 * point, as an error text. decompress passes on the byte count the runtime reports. A fake runtime
 * at the path KDX_FAKE_OODLE stands in for the real one.
 */
#include "platform/oodle.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ProgramFolder, HoldsTheRunningExecutable) {
  EXPECT_TRUE(std::filesystem::exists(program_folder() / "kdx_platform_tests"));
}

TEST(OodleCodec, LoadsTheRuntimeFromItsFolderOnly) {
  test::TempDir folder;
  OodleCodec codec(folder.path());
  auto missing = codec.create_state();
  // An empty folder: create_state fails with a message naming both the expected file and the
  // folder.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no Oodle runtime: liboo2corelinux64.so.9 is not in the program's folder " +
                                 folder.path().string());

  // The copy is made after the codec was constructed, and the next create_state succeeds, so the
  // lookup happens in create_state rather than in the constructor.
  std::filesystem::copy_file(KDX_FAKE_OODLE, folder / "liboo2corelinux64.so.9");
  auto state = codec.create_state();
  ASSERT_TRUE(state) << state.error();

  const Bytes stored = {'a', 'b', 'c'};
  Bytes out(7, 0);
  // The fake fills the output by repeating the stored bytes, so 7 bytes from "abc" give "abcabca".
  EXPECT_EQ((*state)->decompress(stored, out), 7u);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a'}));
  // The count the runtime reports is handed on, short or failed.
  EXPECT_EQ((*state)->decompress(Bytes{'S', 'x'}, out), 3u);
  auto failed = (*state)->decompress(Bytes{}, out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the Oodle runtime rejected the block");
}

TEST(OodleCodec, ALibraryWithoutTheEntryPointIsRefused) {
  test::TempDir folder;
  // Any shared library that lacks the entry point: the system maths library will do.
  std::filesystem::path libm;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"})
    if (std::filesystem::exists(candidate)) libm = candidate;
  if (libm.empty()) GTEST_SKIP() << "no libm to stand in";
  // The unversioned file name is still opened. What fails is the missing symbol, as the error text
  // shows.
  std::filesystem::copy_file(libm, folder / "liboo2corelinux64.so");
  auto state = OodleCodec(folder.path()).create_state();
  ASSERT_FALSE(state);
  EXPECT_NE(state.error().find("has no OodleLZ_Decompress"), std::string::npos) << state.error();
}

}  // namespace
}  // namespace kdx
