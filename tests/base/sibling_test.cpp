/*
 * Checks the names made for temporary and backup files next to a target, and checks the digest
 * helpers against fixed answers. Each name sits in the target's own folder and carries two
 * positive numbers. A name that cannot serve as a base falls back to the word file.
 */
#include "base/sibling.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "base/digest.hpp"

namespace kdx {
namespace {

TEST(Sibling, NamesAreDistinctAndFollowThePattern) {
  auto a = temp_sibling_path("/games/acr/~mods/zz_kdx_registry_3_P.utoc");
  auto b = temp_sibling_path("/games/acr/~mods/zz_kdx_registry_3_P.utoc");
  // Two calls for the same target give different names.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/games/acr/~mods");
  EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex(R"(zz_kdx_registry_3_P\.utoc\.kdx_tmp_[1-9][0-9]*_[1-9][0-9]*)")));
  EXPECT_TRUE(std::regex_match(backup_sibling_path("x/rec.json").filename().string(), std::regex(R"(rec\.json\.kdx_bak_[0-9]+_[0-9]+)")));
}

TEST(Sibling, FallsBackToFileWhenTheNameIsMissingOrNotUtf8) {
#ifdef _WIN32  // a name that is not Unicode: an unpaired surrogate
  EXPECT_EQ(temp_sibling_path(std::filesystem::path(L"dir/\xD800.json")).filename().string().rfind("file.kdx_tmp_", 0), 0u);
#else  // a name that is not UTF-8
  EXPECT_EQ(temp_sibling_path("dir/\xFF.json").filename().string().rfind("file.kdx_tmp_", 0), 0u);
#endif
  // A name of .. or the empty name after a trailing slash cannot take a suffix, so these also use
  // the fallback.
  EXPECT_EQ(temp_sibling_path("dir/..").filename().string().rfind("file.kdx_tmp_", 0), 0u);
  EXPECT_EQ(temp_sibling_path("dir/").filename().string().rfind("file.kdx_tmp_", 0), 0u);
}

TEST(Digest, KnownAnswers) {
  EXPECT_EQ(sha256_hex(std::string_view("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto md5 = md5_of_bytes({reinterpret_cast<const std::uint8_t*>("abc"), 3});
  // Only the first and the last of the digest bytes are checked.
  EXPECT_EQ(md5[0], 0x90);
  EXPECT_EQ(md5[15], 0x72);
}

}  // namespace
}  // namespace kdx
