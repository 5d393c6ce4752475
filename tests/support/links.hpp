#pragma once

#include <filesystem>

namespace kdx::test {

// Makes `link` a symbolic link to `target` (a folder link when `target` is a folder); false when
// this system does not let the test make one. Windows allows links only to privileged users or in
// developer mode, and wine reports success without making any, so the link is checked afterwards.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace kdx::test
