/*
 * Makes the link through the Windows API and then checks that a link really exists, since creation
 * may report success without making one.
 */
#include <windows.h>

#include "base/file.hpp"
#include "support/links.hpp"

namespace kdx::test {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // A folder target needs the directory flag; a missing target gives a file link.
  if (std::filesystem::is_directory(target, ec)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
  // A failed check counts as no link.
  return is_link(link).value_or(false);
}

}  // namespace kdx::test
