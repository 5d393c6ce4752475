/*
 * Lets only APPDATA through to the lookup, so HOME and XDG variables are never read.
 */
#include "platform/data_dir.hpp"

namespace kdx {

std::filesystem::path app_data_dir() {
  return app_data_dir_from([](std::string_view name) -> std::optional<std::string> {
    if (name != "APPDATA") return std::nullopt;
    return environment_variable(name);
  });
}

}  // namespace kdx
