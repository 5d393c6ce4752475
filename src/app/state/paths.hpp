#pragma once

#include <filesystem>

namespace kdx {

// True when both paths name the same sequence of components: the same prefix (a drive letter in
// either case, or the same "\\server\share" or device prefix), both rooted or both not, and the
// same other components byte for byte. "/" and "\" both separate; repeated and trailing
// separators and "." components do not count; ".." is a component of its own (nothing is
// resolved, nothing on disk is looked at).
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kdx
