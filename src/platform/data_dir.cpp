#include "platform/data_dir.hpp"

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

// A usable folder value: set, not empty and valid UTF-8; `absolute_only` refuses relative values,
// which the user-folder conventions declare invalid.
std::optional<std::filesystem::path> folder_from(const EnvironmentLookup& environment, std::string_view name,
                                                 bool absolute_only) {
  auto value = environment(name);
  if (!value || value->empty() || !is_valid_utf8(*value)) return std::nullopt;
  std::filesystem::path folder = path_from_utf8(*value);
  if (absolute_only && !folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::filesystem::path app_data_dir_from(const EnvironmentLookup& environment) {
  if (auto appdata = folder_from(environment, "APPDATA", false)) return *appdata / "Kestrelon";
  if (auto xdg = folder_from(environment, "XDG_DATA_HOME", true)) return *xdg / "Kestrelon";
  if (auto home = folder_from(environment, "HOME", true)) return *home / ".local" / "share" / "Kestrelon";
  return "Kestrelon_state";
}

}  // namespace kdx
