/*
 * Builds the ordered list of candidate Steam folders: first the registry values, then a Steam
 * folder under each program-files environment variable, then C:\Steam. Duplicates are dropped by a
 * comparison key. The registry and the environment are read through the callables passed in, so
 * this logic runs without the real system.
 */
#include "platform/steam_roots.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

// Lower-cases ASCII, turns '/' into '\' and drops trailing separators, so "C:/Steam/" and
// "c:\STEAM" both give "c:\steam".
std::string steam_root_key(const std::filesystem::path& path) {
  std::string key = ascii_lowercase(path_display_text(path));
  std::replace(key.begin(), key.end(), '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// The first spelling of a path is kept and later equivalents are dropped, so the order of the
// sources sets the priority.
void push_unique_path(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& path) {
  std::string key = steam_root_key(path);
  bool listed = std::any_of(candidates.begin(), candidates.end(),
                            [&](const std::filesystem::path& p) { return steam_root_key(p) == key; });
  if (!listed) candidates.push_back(path);
}

namespace {

struct RegistryPlace {
  RegistryRoot root;
  std::string_view subkey;
  std::string_view name;
};

constexpr RegistryPlace kSteamRegistryPlaces[] = {
    {RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"},
    {RegistryRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"},
    {RegistryRoot::LocalMachine, "SOFTWARE\\Valve\\Steam", "InstallPath"},
};

constexpr std::string_view kProgramFolderVariables[] = {"ProgramFiles(x86)", "ProgramFiles"};

std::optional<std::filesystem::path> registry_root(const RegistryStringReader& registry, const RegistryPlace& place) {
  auto units = registry(place.root, place.subkey, place.name);
  if (!units) return std::nullopt;
  // The value is cut at its first NUL unit, because a registry string may carry its terminator.
  auto end = std::find(units->begin(), units->end(), std::uint16_t{0});
  std::string text = utf16_units_to_string(std::span<const std::uint16_t>(units->data(), end - units->begin()));
  std::string trimmed(trim_white_space(text));
  if (trimmed.empty()) return std::nullopt;
  std::replace(trimmed.begin(), trimmed.end(), '/', '\\');
  return path_from_utf8(trimmed);
}

}  // namespace

std::vector<std::filesystem::path> windows_steam_roots(const RegistryStringReader& registry,
                                                       const EnvironmentLookup& environment) {
  std::vector<std::filesystem::path> roots;
  for (const auto& place : kSteamRegistryPlaces)
    if (auto root = registry_root(registry, place)) push_unique_path(roots, *root);
  for (auto variable : kProgramFolderVariables) {
    auto value = environment(variable);
    // A variable that is unset or not valid UTF-8 adds no candidate.
    if (value && is_valid_utf8(*value)) push_unique_path(roots, path_from_utf8(*value) / "Steam");
  }
  push_unique_path(roots, path_from_utf8("C:\\Steam"));
  return roots;
}

}  // namespace kdx
