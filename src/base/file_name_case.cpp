/*
 * Compares two entry names, asking the file system only when they differ in ASCII case alone.
 */
#include "base/file_name_case.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

bool names_one_file(const std::filesystem::path& folder, std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!eq_ignore_ascii_case(a, b)) return false;
  return case_variants_meet(folder / path_from_utf8(a), folder / path_from_utf8(b));
}

}  // namespace kdx
