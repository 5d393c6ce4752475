#pragma once
// Lines of the list of files an install or removal writes, and the sizes they show.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/state/path_texts.hpp"
#include "app/state/records.hpp"

namespace kdx {

// The size of the file at `path` as it lies on disk; 0 when it cannot be examined. Nothing is opened.
std::uint64_t size_on_disk(const std::filesystem::path& path);

// "~mods" and the style's separator followed by the path's file name (nothing after it when the
// name is missing or is not valid UTF-8).
std::string mods_display_path(const std::filesystem::path& path, PathStyle style);

// One "DELETE" line per path, each with its size on disk.
void append_delete_lines(std::vector<PlanFile>& files, std::span<const std::filesystem::path> paths, PathStyle style);

}  // namespace kdx
