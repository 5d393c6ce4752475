/*
 * Turns paths into lines of a plan's file list. Each line holds a display name under ~mods and a
 * size read from disk, where 0 stands for any file whose size cannot be read.
 */
#include "app/plan_files.hpp"

#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

std::uint64_t size_on_disk(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

std::string mods_display_path(const std::filesystem::path& path, PathStyle style) {
  std::string name = path_to_utf8(path.filename());
  if (!is_valid_utf8(name)) name.clear();
  return mods_entry_text(style, name);
}

void append_delete_lines(std::vector<PlanFile>& files, std::span<const std::filesystem::path> paths, PathStyle style) {
  for (const auto& path : paths) files.push_back({"DELETE", mods_display_path(path, style), size_on_disk(path)});
}

}  // namespace kdx
