#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kdx {

// Looks up one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The application data folder as the given environment places it: "Kestrelon" inside the user's
// data folder, or the relative folder "Kestrelon_state" when the environment names none.
// Nothing is created.
std::filesystem::path app_data_dir_from(const EnvironmentLookup& environment);

// The application data folder of this process's environment.
std::filesystem::path app_data_dir();

}  // namespace kdx
