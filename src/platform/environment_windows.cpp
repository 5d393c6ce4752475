/*
 * Asks Windows for a variable's UTF-16 value, growing the buffer until it fits, and gives it as
 * UTF-8.
 */
#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/text.hpp"
#include "platform/environment.hpp"

namespace kdx {

std::optional<std::string> environment_variable(std::string_view name) {
  std::vector<std::uint16_t> name_units = utf8_to_utf16_units(name);
  name_units.push_back(0);
  const auto* wide_name = reinterpret_cast<const wchar_t*>(name_units.data());
  std::vector<wchar_t> value(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(wide_name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // A fitting value's length leaves out the terminator: a 300-unit value first returns 301, the
    // buffer grows to 301, and the second call returns 300.
    if (length < value.size()) {
      const std::vector<std::uint16_t> units(value.begin(), value.begin() + length);
      return utf16_units_to_wtf8(units);
    }
    value.assign(length, L'\0');  // too small: `length` is the size needed, its terminator included
  }
}

}  // namespace kdx
