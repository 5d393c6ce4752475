#pragma once
// Texts that the program writes one way on Windows and another on Linux, such as the paths it
// shows: a test states both and checks the one of the system it runs on.

#include <filesystem>
#include <string>
#include <string_view>

namespace kdx::test {

inline std::string system_text(std::string_view windows, std::string_view posix) {
  return std::string(std::filesystem::path::preferred_separator == '\\' ? windows : posix);
}

}  // namespace kdx::test
