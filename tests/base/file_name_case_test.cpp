#include "base/file_name_case.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Two names the same but for letter case name one file only where the folder finds one file under
// both: always on Windows, and on a case-sensitive Linux folder only when one name leads to the
// other's file.
TEST(NamesOneFile, NamesThatDifferInLetterCaseAreOneFileOnlyWhereTheFolderFindsOneFile) {
  test::TempDir dir;
  test::write_text_file(dir / "zz_a_P.pak", "new");
  const bool folder_ignores_case = std::filesystem::exists(dir / "ZZ_A_P.PAK");
  struct Case {
    const char* a;
    const char* b;
    bool one_file;
  };
  const Case cases[] = {
      {"zz_a_P.pak", "zz_a_P.pak", true},
      {"zz_a_p.pak", "zz_a_P.pak", folder_ignores_case},
      {"zz_a_P.pak", "zz_a_p.pak", folder_ignores_case},
      {"zz_b_p.pak", "zz_b_P.pak", folder_ignores_case},  // neither exists
      {"zz_a_P.pak", "zz_a_P.utoc", false},
      {"zz_a_P.pak", "zz_b_P.pak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_one_file(dir.path(), c.a, c.b), c.one_file) << c.a << " " << c.b;

  if (folder_ignores_case) return;
  // Two files of their own on a folder that tells case apart.
  test::write_text_file(dir / "zz_a_p.pak", "legacy");
  EXPECT_FALSE(names_one_file(dir.path(), "zz_a_p.pak", "zz_a_P.pak"));
  // A case-folding folder finds one file under both names, as a link from one name to the other does.
  if (!test::make_symlink(dir / "zz_c_P.pak", dir / "zz_c_p.pak")) GTEST_SKIP() << "no links here";
  test::write_text_file(dir / "zz_c_P.pak", "new");
  EXPECT_TRUE(names_one_file(dir.path(), "zz_c_p.pak", "zz_c_P.pak"));
}

}  // namespace
}  // namespace kdx
