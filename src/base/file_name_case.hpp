#pragma once

#include <filesystem>
#include <string_view>

namespace kdx {

// Whether the names `a` and `b` of two entries of `folder` name one file there: the same bytes, or
// names the same but for ASCII letter case in a folder that ignores letter case. Windows folders
// always do; elsewhere a folder does when a lookup of one name finds the other's file, which costs
// a look at the disk only for names that differ in letter case alone.
bool names_one_file(const std::filesystem::path& folder, std::string_view a, std::string_view b);

// Whether the file system takes `a` and `b`, two paths that differ only in ASCII letter case, for
// one file.
bool case_variants_meet(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kdx
