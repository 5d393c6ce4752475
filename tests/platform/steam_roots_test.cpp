/*
 * Checks path de-duplication and the Windows root search on any platform, since
 * windows_steam_roots takes its registry and environment reads as callables. reader_of and
 * environment_of wrap std::map tables in those callables. Their lambdas hold references, so each
 * map must outlive every call. Registry values are UTF-16 code units, as units() makes them from
 * UTF-8. Each root keeps the spelling first read, registry values come before folders built from
 * the environment, and every case ends with C:\Steam.
 */
#include "platform/steam_roots.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(PushUniquePath, SameKeyIgnoringSlashDirectionTrailingSeparatorsAndAsciiCase) {
  Paths roots;
  // Five pushes, but the four spellings share one key, so only the first, lowercase text is
  // stored.
  push_unique_path(roots, "c:\\program files (x86)\\steam");
  push_unique_path(roots, "C:\\Program Files (x86)\\Steam\\");
  push_unique_path(roots, "C:/Program Files (x86)/Steam");
  push_unique_path(roots, "C:\\Program Files (x86)\\Steam\\\\");
  push_unique_path(roots, "D:\\Steam");
  EXPECT_EQ(roots, (Paths{"c:\\program files (x86)\\steam", "D:\\Steam"}));
  // The key turns forward slashes into backslashes, drops the trailing separator and lowers ASCII
  // case.
  EXPECT_EQ(steam_root_key("/Home/U/.steam/"), "\\home\\u\\.steam");
}

using RegistryValues = std::map<std::tuple<RegistryRoot, std::string, std::string>, std::vector<std::uint16_t>>;

RegistryStringReader reader_of(const RegistryValues& values) {
  // Matches the exact (root, subkey, name) triple. Any other read behaves like an absent value.
  return [&values](RegistryRoot root, std::string_view subkey, std::string_view name) -> std::optional<std::vector<std::uint16_t>> {
    auto found = values.find({root, std::string(subkey), std::string(name)});
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

EnvironmentLookup environment_of(const std::map<std::string, std::string>& variables) {
  return [&variables](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

std::vector<std::uint16_t> units(std::string_view text) { return utf8_to_utf16_units(text); }

const std::tuple<RegistryRoot, std::string, std::string> kUserSteamPath{RegistryRoot::CurrentUser, "Software\\Valve\\Steam",
                                                                        "SteamPath"};
const std::tuple<RegistryRoot, std::string, std::string> kMachine32{RegistryRoot::LocalMachine,
                                                                    "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"};
const std::tuple<RegistryRoot, std::string, std::string> kMachine{RegistryRoot::LocalMachine, "SOFTWARE\\Valve\\Steam",
                                                                  "InstallPath"};

TEST(WindowsSteamRoots, OneSteamNamedFourWaysIsOneRootInTheFormFirstRead) {
  std::vector<std::uint16_t> with_terminator = units("C:\\Program Files (x86)\\Steam\\");
  // Neither the trailing separator nor the terminating zero unit makes this a different root.
  with_terminator.push_back(0);
  const RegistryValues registry = {{kUserSteamPath, units("c:/program files (x86)/steam")},
                                   {kMachine32, with_terminator},
                                   {kMachine, units("C:\\Program Files (x86)\\Steam\\")}};
  // ProgramFiles(x86) plus Steam gives the same key again, so only C:\Steam is added.
  const std::map<std::string, std::string> environment = {{"ProgramFiles(x86)", "C:\\Program Files (x86)"}};
  EXPECT_EQ(windows_steam_roots(reader_of(registry), environment_of(environment)),
            (Paths{path_from_utf8("c:\\program files (x86)\\steam"), path_from_utf8("C:\\Steam")}));
}

TEST(WindowsSteamRoots, ValuesAreReadToTheirFirstZeroTrimmedAndBlankOnesSkipped) {
  std::vector<std::uint16_t> cut = units(" D:\\Games\\Steam\t");
  cut.push_back(0);
  // Text after the first zero unit is dropped, and the surrounding space and tab are trimmed.
  for (std::uint16_t unit : units("E:\\Ignored")) cut.push_back(unit);
  // A blank value and a value that is only a terminator add nothing.
  const RegistryValues registry = {{kUserSteamPath, units("   ")}, {kMachine32, cut}, {kMachine, {0}}};
  const std::map<std::string, std::string> environment = {{"ProgramFiles", "C:\\Program Files"},
                                                          {"ProgramFiles(x86)", "C:\\Bad\xFF"}};
  EXPECT_EQ(windows_steam_roots(reader_of(registry), environment_of(environment)),
            (Paths{path_from_utf8("D:\\Games\\Steam"), path_from_utf8("C:\\Program Files") / "Steam",
                   path_from_utf8("C:\\Steam")}));
}

TEST(WindowsSteamRoots, NoRegistryAndNoEnvironmentLeaveTheFixedFolder) {
  const RegistryValues registry;
  const std::map<std::string, std::string> environment;
  EXPECT_EQ(windows_steam_roots(reader_of(registry), environment_of(environment)), (Paths{path_from_utf8("C:\\Steam")}));
}

}  // namespace
}  // namespace kdx
