/*
 * Reads the command line again in UTF-16 from the system and turns each argument into UTF-8 text.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>

#include "base/text.hpp"
#include "platform/arguments.hpp"

namespace kdx {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // When the system cannot split the command line, the C runtime's argv is used as given.
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint16_t> units(wide[i], wide[i] + std::wcslen(wide[i]));
    args.push_back(utf16_units_to_string(units));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace kdx
