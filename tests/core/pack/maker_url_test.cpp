/*
 * Tests validate_maker_url, which accepts only plain https links to a dotted hostname. Any other
 * link gets "invalid maker URL", the URL and one reason.
 */
#include "core/pack/maker_url.hpp"

#include <gtest/gtest.h>

namespace kdx {
namespace {

TEST(MakerUrl, AcceptsPlainHttpsLinks) {
  // 22 prefix characters plus 234 give exactly 256, the longest accepted; the refusal table's 235
  // gives 257.
  std::string long_ok = "https://maker.example/" + std::string(256 - 22, 'a');
  // Query, colon, @ and fragment after the host are allowed, as are hyphens, digits and uppercase
  // host letters.
  for (const std::string& url : {std::string("https://maker.example"), std::string("https://Sub-1.Maker.EXAMPLE/p?q=a:b@c#f"),
                                 long_ok})
    EXPECT_TRUE(validate_maker_url(url).has_value()) << url;
}

TEST(MakerUrl, RefusesEveryOtherLinkWithItsReason) {
  struct Case {
    std::string url;
    std::string reason;
  };
  // The scheme must be lowercase https. Userinfo and any port are refused. A host needs a dot and
  // no underscore or empty label. Labels may not start with a hyphen or exceed 63 characters. A
  // numeric or one-letter TLD fails, which is why an IPv4 address is refused. Bytes above ASCII
  // fail the character check.
  const Case cases[] = {
      {"https://maker.example/" + std::string(235, 'a'), "URL exceeds 256 characters"},
      {"https://maker.example/a b", "URL contains forbidden characters, whitespace, or control bytes"},
      {"https://maker.example/a|b", "URL contains forbidden characters, whitespace, or control bytes"},
      {"https://maker.example/\xc3\xa9", "URL contains forbidden characters, whitespace, or control bytes"},
      {"", "only https:// URLs are allowed"},
      {"http://maker.example", "only https:// URLs are allowed"},
      {"HTTPS://maker.example", "only https:// URLs are allowed"},
      {"https://", "missing host or disallowed userinfo/port in maker_url"},
      {"https://user@maker.example", "missing host or disallowed userinfo/port in maker_url"},
      {"https://maker.example:8443/", "missing host or disallowed userinfo/port in maker_url"},
      {"https://localhost/", "invalid ASCII hostname"},
      {"https://maker..example/", "invalid ASCII hostname"},
      {"https://.maker.example/", "invalid ASCII hostname"},
      {"https://ma_ker.example/", "invalid ASCII hostname"},
      {"https://-maker.example/", "invalid hostname label"},
      {"https://" + std::string(64, 'a') + ".example/", "invalid hostname label"},
      {"https://192.168.0.1/", "invalid hostname TLD"},
      {"https://maker.e/", "invalid hostname TLD"},
  };
  for (const auto& c : cases) {
    auto r = validate_maker_url(c.url);
    ASSERT_FALSE(r.has_value()) << c.url;
    EXPECT_EQ(r.error().message(), "invalid maker URL '" + c.url + "': " + c.reason);
  }
}

}  // namespace
}  // namespace kdx
