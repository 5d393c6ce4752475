/*
 * Checks read_steam_registry_paths on Linux, which builds candidate roots from HOME and
 * XDG_DATA_HOME in a fixed search order. Each ScopedEnv sets or unsets one variable for its block.
 */
#include "platform/steam_roots.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace kdx {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(ReadSteamRegistryPaths, LinuxRootsFollowHomeAndXdgInSearchOrder) {
  test::ScopedEnv home("HOME", "/home/u");
  test::ScopedEnv xdg("XDG_DATA_HOME", "/data");
  EXPECT_EQ(read_steam_registry_paths(),
            (Paths{"/home/u/.steam/steam", "/home/u/.steam/root", "/data/Steam",
                   "/home/u/.var/app/com.valvesoftware.Steam/.local/share/Steam",
                   "/home/u/snap/steam/common/.local/share/Steam"}));
}

TEST(ReadSteamRegistryPaths, UnsetOrRelativeVariablesAddNothing) {
  {
    test::ScopedEnv home("HOME", "/home/u");
    test::ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
    auto roots = read_steam_registry_paths();
    ASSERT_EQ(roots.size(), 5u);
    // A relative XDG_DATA_HOME is ignored. The third root falls back to HOME's .local/share
    // folder, so five roots remain.
    EXPECT_EQ(roots[2], std::filesystem::path("/home/u/.local/share/Steam"));
  }
  {
    test::ScopedEnv home("HOME", std::nullopt);
    test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    // With neither variable set, no root is produced.
    EXPECT_TRUE(read_steam_registry_paths().empty());
  }
  {
    test::ScopedEnv home("HOME", "");
    test::ScopedEnv xdg("XDG_DATA_HOME", "/data");
    // An empty HOME adds nothing, which leaves only the XDG-based root.
    EXPECT_EQ(read_steam_registry_paths(), (Paths{"/data/Steam"}));
  }
}

}  // namespace
}  // namespace kdx
