#include <system_error>

#include "base/file_name_case.hpp"

namespace kdx {

// Most folders here tell letter case apart; a case-folding one (ext4's casefold, a FAT or NTFS
// volume) finds one file under both names.
bool case_variants_meet(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace kdx
