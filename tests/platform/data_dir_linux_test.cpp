/*
 * Checks how the application data folder is picked from environment variables, read through a
 * lookup function instead of the real environment. APPDATA comes first when it is non-empty and
 * UTF-8. Next comes an absolute XDG_DATA_HOME, then an absolute HOME with .local/share appended,
 * and otherwise the relative folder Kestrelon_state.
 */
#include "platform/data_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kdx {
namespace {

// One case: a label shown on failure, the only variables the lookup can see, and the folder
// expected.
struct DataDirCase {
  const char* what;
  std::map<std::string, std::string> environment;
  std::filesystem::path expected;
};

TEST(AppDataDir, FollowsTheEnvironmentInOrder) {
  const DataDirCase cases[] = {
      {"APPDATA wins", {{"APPDATA", "/w/appdata"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/w/appdata/Kestrelon"},
      {"APPDATA may be relative", {{"APPDATA", "rel"}}, "rel/Kestrelon"},
      {"empty APPDATA is unset", {{"APPDATA", ""}, {"XDG_DATA_HOME", "/x"}}, "/x/Kestrelon"},
      {"APPDATA not UTF-8", {{"APPDATA", "/bad\xff"}, {"HOME", "/h"}}, "/h/.local/share/Kestrelon"},
      {"XDG data home", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}}, "/x/data/Kestrelon"},
      {"relative XDG is ignored", {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}}, "/h/.local/share/Kestrelon"},
      {"HOME", {{"HOME", "/home/p"}}, "/home/p/.local/share/Kestrelon"},
      {"relative HOME is ignored", {{"HOME", "p"}}, "Kestrelon_state"},
      {"nothing set", {}, "Kestrelon_state"},
  };
  for (const auto& c : cases) {
    // A variable missing from the map yields nullopt, which is how a case tells unset apart from
    // set but empty.
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.environment.find(std::string(name));
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(app_data_dir_from(lookup), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kdx
