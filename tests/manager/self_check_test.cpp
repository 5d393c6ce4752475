/*
 * Tests the start-up integrity check. The program's embedded assets must match their build
 * digests, and the icon and the interface fonts must be among them. A single flipped bit must be
 * reported together with the asset's file name. Built-in public keys that are not valid Ed25519
 * points must be refused.
 */
#include "manager/self_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/app_icon.hpp"

namespace kdx {
namespace {

TEST(SelfCheck, TheProgramsOwnDataPasses) {
  auto outcome = run_integrity_self_check();
  // On failure the error text is streamed, so the test output shows which check broke.
  EXPECT_TRUE(outcome) << outcome.error();
  // A pass over an empty asset list would prove nothing, so the list must hold at least one asset.
  EXPECT_FALSE(embedded_assets().empty());
}

TEST(SelfCheck, TheProgramsIconIsAmongTheCheckedAssets) {
  auto assets = embedded_assets();
  auto icon = std::find_if(assets.begin(), assets.end(), [](const EmbeddedAsset& a) { return a.file == "icon.png"; });
  ASSERT_NE(icon, assets.end());
  // The checked copy must be byte for byte the icon the program hands out, not just share its
  // name.
  EXPECT_TRUE(std::ranges::equal(icon->bytes, app_icon_png()));
  // A one-element span over the found asset checks the icon alone.
  EXPECT_TRUE(check_embedded_assets(std::span(icon, 1)));
}

TEST(SelfCheck, CoversTheInterfaceFonts) {
  std::vector<std::string_view> files;
  for (const EmbeddedAsset& asset : embedded_assets()) files.push_back(asset.file);
  for (std::string_view font : {"fonts/Archivo-Regular.ttf", "fonts/Archivo-ExtraBold.ttf", "fonts/Archivo-Black.ttf",
                                "fonts/AzeretMono-Regular.ttf", "fonts/AzeretMono-Bold.ttf"})
    EXPECT_NE(std::find(files.begin(), files.end(), font), files.end()) << font;
}

TEST(SelfCheck, ADamagedAssetIsNamed) {
  auto real = embedded_assets().front();
  std::vector<std::uint8_t> damaged(real.bytes.begin(), real.bytes.end());
  // Flipping the lowest bit of the last byte keeps the length, so only the digest comparison can
  // catch it.
  damaged.back() ^= 1;
  // The real name and digest are kept with the damaged bytes, and the error must name that file.
  const EmbeddedAsset assets[] = {{real.file, damaged, real.sha256}};
  auto outcome = check_embedded_assets(assets);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "embedded asset " + std::string(real.file) + " does not match its build digest");
}

TEST(SelfCheck, KeysThatAreNoValidPointFail) {
  const std::array<std::string, 3> cases = {
      std::string(64, '0'),                                                  // the identity: small order
      "zz" + std::string(62, '0'),                                           // not hexadecimal
      "0100000000000000000000000000000000000000000000000000000000000000",    // small order as well
  };
  for (const auto& key : cases) {
    // Each key is checked alone, so the 1-based position in the message is always 1.
    auto outcome = check_public_keys(std::span(&key, 1));
    ASSERT_FALSE(outcome) << key;
    EXPECT_EQ(outcome.error(), "built-in public key 1 is not a valid Ed25519 point");
  }
}

}  // namespace
}  // namespace kdx
