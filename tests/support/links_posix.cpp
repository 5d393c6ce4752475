/*
 * Makes a plain symbolic link; any error, such as an existing entry at link, gives false.
 */
#include "support/links.hpp"

namespace kdx::test {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

}  // namespace kdx::test
