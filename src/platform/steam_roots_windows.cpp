/*
 * Supplies the Windows body of read_steam_registry_paths. A registry reader turns the UTF-8 subkey
 * and value name into wide strings and fetches REG_SZ data through RegGetValueW, and it is handed
 * with environment_variable to windows_steam_roots.
 */
#include <windows.h>

#include "base/text.hpp"
#include "platform/steam_roots.hpp"

namespace kdx {

namespace {

// Widens UTF-8 by copying each UTF-16 unit into a wchar_t, the wide form the registry API takes on
// Windows.
std::wstring wide(std::string_view text) {
  const auto units = utf8_to_utf16_units(text);
  return std::wstring(units.begin(), units.end());
}

// Asks for the size first (no buffer), then reads into a zeroed buffer of whole units.
std::optional<std::vector<std::uint16_t>> read_registry_string(RegistryRoot root, std::string_view subkey,
                                                               std::string_view name) {
  HKEY key = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring wide_subkey = wide(subkey);
  const std::wstring wide_name = wide(name);
  DWORD size = 0;
  // RegGetValueW reports the size in bytes; under 2 bytes means not even one unit, which the
  // reader's contract turns into none.
  if (::RegGetValueW(key, wide_subkey.c_str(), wide_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size < 2)
    return std::nullopt;
  // Rounds an odd byte count up to whole units: 7 bytes gives 4 units, an 8-byte buffer; the zero
  // fill leaves any unwritten tail as zero units.
  std::vector<std::uint16_t> units((size + 1) / 2, 0);
  // The second call is given the buffer's byte capacity; if the value has grown since the first
  // call, the call fails and the result is none.
  DWORD read = static_cast<DWORD>(units.size() * 2);
  if (::RegGetValueW(key, wide_subkey.c_str(), wide_name.c_str(), RRF_RT_REG_SZ, nullptr, units.data(), &read) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return units;
}

}  // namespace

std::vector<std::filesystem::path> read_steam_registry_paths() {
  return windows_steam_roots(read_registry_string, environment_variable);
}

}  // namespace kdx
