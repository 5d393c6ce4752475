#pragma once

#include <filesystem>

#include "platform/environment.hpp"

namespace kdx {

// The application data folder as the given environment places it: "Kestrelon" inside the user's
// data folder, or the relative folder "Kestrelon_state" when the environment names none. The
// user's data folder is APPDATA when set (on Linux too, for parity and tests), else on Linux
// $XDG_DATA_HOME or ~/.local/share. Nothing is created.
std::filesystem::path app_data_dir_from(const EnvironmentLookup& environment);

// The application data folder of this process's environment. On Windows only APPDATA counts:
// the HOME and XDG variables that POSIX shells set there name no folder of Windows' own.
std::filesystem::path app_data_dir();

}  // namespace kdx
