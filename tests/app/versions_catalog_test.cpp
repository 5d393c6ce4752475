/*
 * Tests the versions catalog. parse_versions_catalog reads JSON text into stage entries keyed by
 * id, and load_versions_catalog_file adds a size limit and file checks. override_catalog_path and
 * validated_page_url filter a setting and a link. load_catalog_updates merges an override file, a
 * cached catalog and approved trust entries into the newer build for each installed stage. The
 * CatalogUpdates fixture writes each source into a temporary folder before the call, so a test
 * sets up only the sources it needs.
 */
#include "app/settings/versions_catalog.hpp"

#include <gtest/gtest.h>

#include "app/settings/catalog_updates.hpp"
#include "app/settings/page_links.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Unknown members such as "generated" and "extra" are ignored, and a null optional field counts as
// absent. A stage id repeated inside the stages object keeps the later entry, while any fault
// anywhere refuses the whole text rather than dropping one stage.
TEST(VersionsCatalogText, ReadsStagesByIdAndFailsWhole) {
  auto catalog = parse_versions_catalog(R"({
    "generated": {"by": ["x"]},
    "stages": {
      "brunmar": {"latest_build": "b1-20260101-0000", "label": null, "page_url": "https://a.example/b"},
      "kallo": {"latest_build": "b2-20260101-0000", "display_label": "v2", "extra": [1]},
      "brunmar": {"latest_build": "b3-20260101-0000"}
    }
  })");
  ASSERT_TRUE(catalog) << catalog.error().message();
  EXPECT_EQ(catalog->stages.size(), 2u);
  // The later brunmar entry replaces the earlier one whole, so the first entry's page link is not
  // kept.
  EXPECT_EQ(catalog->stages["brunmar"], (StageVersionEntry{"b3-20260101-0000"})) << "a repeated id keeps the later";
  // The second field stays empty while the third holds "v2", so label and display_label are kept
  // apart.
  EXPECT_EQ(catalog->stages["kallo"], (StageVersionEntry{"b2-20260101-0000", std::nullopt, "v2", std::nullopt}));

  // A missing or null stages member gives an empty catalog, not an error.
  EXPECT_EQ(parse_versions_catalog("{}"), VersionsCatalog{});
  EXPECT_EQ(parse_versions_catalog(R"({"stages": null})"), VersionsCatalog{});

  // Each text must fail, and its message must contain the given part; where a line and column are
  // given they pin where the parser stopped.
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"stages": {"a": {"label": "x"}}})", "missing field `latest_build` at line 1 column 31"},
      {R"({"stages": {"a": {"latest_build": "1", "label": "x", "label": "y"}}})", "duplicate field `label`"},
      {R"({"stages": {}, "stages": {}})", "duplicate field `stages`"},
      {R"({"stages": []})", "invalid type"},
      {R"({"stages": {"a": {"latest_build": 1}}})", "invalid type"},
      {R"({"stages": {}} x)", "trailing characters"},
      {"\xEF\xBB\xBF{}", "expected value"},
      {"{\"stages\": {\"a\": {\"latest_build\": \"1\", \"note\": \"\xff\"}}}", "invalid unicode code point at line 1 column 50"},
      {"{\"generated\": {\"by\": [\"x\xc3\"]}, \"stages\": {}}", "invalid unicode code point at line 1 column 26"},
  };
  // Bytes that are not valid UTF-8 fail the text even inside members the catalog otherwise
  // ignores.
  for (const auto& c : refused) {
    auto result = parse_versions_catalog(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
  }
}

// A file padded to exactly kVersionsCatalogMaxBytes loads and one byte more fails. A broken
// document, a folder bearing the file's name and a missing file fail too.
TEST(VersionsCatalogFile, IsReadUpToTheLimitAndNoFurther) {
  test::TempDir dir;
  const std::string text = R"({"stages": {"a": {"latest_build": "1.1"}}})";
  // JSON allows trailing whitespace, so the spaces change the size and not the content.
  test::write_text_file(dir / "exact.json", text + std::string(kVersionsCatalogMaxBytes - text.size(), ' '));
  test::write_text_file(dir / "over.json", text + std::string(kVersionsCatalogMaxBytes + 1 - text.size(), ' '));
  test::write_text_file(dir / "bad.json", "{");
  // A folder with a .json name must not be taken for a file.
  std::filesystem::create_directories(dir / "folder.json");
  auto exact = load_versions_catalog_file(dir / "exact.json");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->stages.at("a").latest_build, "1.1");
  EXPECT_FALSE(load_versions_catalog_file(dir / "over.json"));
  EXPECT_FALSE(load_versions_catalog_file(dir / "bad.json"));
  EXPECT_FALSE(load_versions_catalog_file(dir / "folder.json"));
  EXPECT_FALSE(load_versions_catalog_file(dir / "missing.json"));
}

TEST(OverrideCatalogPath, TakesPathsAndFileLinksButNoWebAddresses) {
  const struct {
    std::optional<std::string> setting;
    std::optional<std::filesystem::path> path;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"  \t", std::nullopt},
      {"https://brightpine.example/api/versions.json", std::nullopt},
      {"http://brightpine.example/v.json", std::nullopt},
      {" file:///srv/cat/v.json ", "/srv/cat/v.json"},
#ifdef _WIN32
      {"file://D:/v.json", "D:\\v.json"},
      {"file:///C:/cat/v.json", "C:\\cat\\v.json"},
      {"file:///srv/cat/v.json", "\\srv\\cat\\v.json"},
#else
      {"file://D:/v.json", "D:/v.json"},
      {"file:///C:/cat/v.json", "/C:/cat/v.json"},
#endif
      {"FILE:///srv/v.json", "FILE:///srv/v.json"},
      {"catalogs/v.json", "catalogs/v.json"},
      {"/srv/v.json", "/srv/v.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(override_catalog_path(c.setting), c.path) << c.setting.value_or("(none)");
}

// A link is kept, trimmed, only when it uses https and has no port, no user part and no excess
// length. The scheme, host and slash take 27 characters, and 240 letters make 267, past the
// 256-character limit.
TEST(ValidatedPageUrl, KeepsOnlyLinksTheBrowserMayOpen) {
  EXPECT_EQ(validated_page_url("  https://brightpine.example/stages/brunmar \n"),
            "https://brightpine.example/stages/brunmar");
  EXPECT_FALSE(validated_page_url(std::nullopt));
  EXPECT_FALSE(validated_page_url("   "));
  EXPECT_FALSE(validated_page_url("http://brightpine.example/s"));
  EXPECT_FALSE(validated_page_url("https://brightpine.example:8443/s"));
  EXPECT_FALSE(validated_page_url("https://user@brightpine.example/s"));
  EXPECT_FALSE(validated_page_url("https://brightpine.example/" + std::string(240, 'a')));
}

// The three sources of newer builds, written by each test as it needs them.
class CatalogUpdates : public ::testing::Test {
 protected:
  using Rows = std::vector<std::pair<std::string, std::string>>;

  // Each setter writes a whole catalog around the given stage members, replacing what was written
  // before.
  void set_override(const std::string& stages) { test::write_text_file(override_, R"({"stages": {)" + stages + "}}"); }
  void set_cache(const std::string& stages) { test::write_text_file(cache_, R"({"stages": {)" + stages + "}}"); }
  // Appends an approved trust entry, making the trust catalog on first use, so a test that never
  // calls approve passes no trust catalog at all.
  void approve(std::string stage_id, std::string version, std::optional<std::string> label = std::nullopt,
               std::optional<std::string> page = std::nullopt) {
    if (!trust_) trust_ = TrustCatalog{};
    trust_->approved.push_back(
        TrustCatalogEntry{std::move(stage_id), "rally", std::move(version), std::string(64, 'a'), "t", "m",
                          std::move(label), std::move(page)});
  }
  // The override goes in as text, as a setting would, so it passes through the same path handling;
  // the cache path and the trust catalog go in as they are.
  std::map<std::string, StageUpdateInfo> updates(const Rows& rows) {
    return load_catalog_updates(override_.string(), cache_, trust_, rows);
  }
  // Gives the one result for a single installed row, or nullopt when no newer build was found;
  // more than one result fails the test.
  std::optional<StageUpdateInfo> update_of(const std::string& stage_id, const std::string& installed) {
    auto found = updates({{stage_id, installed}});
    if (found.empty()) return std::nullopt;
    EXPECT_EQ(found.size(), 1u);
    return found.begin()->second;
  }

  test::TempDir dir_;
  // Neither file exists until a setter writes it, so a source that was never set is a missing
  // file.
  std::filesystem::path override_ = dir_ / "override.json";
  std::filesystem::path cache_ = dir_ / "trust/versions.json";
  std::optional<TrustCatalog> trust_;
};

// kNew and kNewer are newer than kOld although their dates are a year earlier, because the build
// number decides first.
constexpr const char* kOld = "b12-20260101-0000";
constexpr const char* kNew = "b13-20250101-0000";
constexpr const char* kNewer = "b14-20250101-0000";

// When sources hold the same newest build, the first to name it is kept, and it borrows a label or
// link only where it has none of its own. The override comes before the cache, and its build is
// trimmed before comparing. The label shown is the label followed by the build in parentheses.
TEST_F(CatalogUpdates, EqualBuildsLendTheirLabelAndLinkToTheFirst) {
  set_override(R"("s": {"latest_build": " b13-20250101-0000 ", "page_url": "https://o.example/s"})");
  set_cache(R"("s": {"latest_build": "b13-20250101-0000", "label": "v1.3", "page_url": "https://c.example/s"})");
  EXPECT_EQ(update_of("s", kOld),
            (StageUpdateInfo{kNew, "v1.3 (b13-20250101-0000)", "https://o.example/s"}));

  set_override(R"("s": {"latest_build": "b13-20250101-0000"})");
  EXPECT_EQ(update_of("s", kOld), (StageUpdateInfo{kNew, "v1.3 (b13-20250101-0000)", "https://c.example/s"}));
}

// A strictly newer candidate replaces the best so far with all its fields, so the older override's
// label and link are gone; with no label the bare build is shown. Among equal trust entries the
// first approved stays, and a later equal entry lends it nothing.
TEST_F(CatalogUpdates, ANewerLaterCandidateReplacesTheBestWhole) {
  set_override(R"("s": {"latest_build": "b13-20250101-0000", "label": "v1.3", "page_url": "https://o.example/s"})");
  approve("s", kNewer);
  approve("s", kNew, "v1.3-trust");
  EXPECT_EQ(update_of("s", kOld), (StageUpdateInfo{kNewer, kNewer, std::nullopt}))
      << "the newest approved build, with neither label nor link of the older candidate";
  approve("s", kNewer, "  v1.4 ", " https://brightpine.example/s ");
  EXPECT_EQ(update_of("s", kOld), (StageUpdateInfo{kNewer, kNewer, std::nullopt}))
      << "the first approved entry wins a tie among trust entries";
}

// Label wins over display_label and is trimmed, and a null label falls back to display_label. A
// blank label shows the bare build and hides display_label. A link is trimmed and kept only where
// validated_page_url keeps it.
TEST_F(CatalogUpdates, LabelsAndLinksFollowTheirRules) {
  const struct {
    const char* what;
    std::string entry;
    StageUpdateInfo expected;
  } cases[] = {
      {"label first", R"("label": " v1.3 ", "display_label": "x")", {kNew, "v1.3 (b13-20250101-0000)", std::nullopt}},
      {"display label when no label", R"("display_label": "v1.3")", {kNew, "v1.3 (b13-20250101-0000)", std::nullopt}},
      {"display label when label null", R"("label": null, "display_label": "v1.3")",
       {kNew, "v1.3 (b13-20250101-0000)", std::nullopt}},
      {"a blank label hides the display label", R"("label": "   ", "display_label": "v1.3")", {kNew, kNew, std::nullopt}},
      {"a good link is trimmed", R"("page_url": " https://brightpine.example/s ")",
       {kNew, kNew, "https://brightpine.example/s"}},
      {"http link dropped", R"("page_url": "http://brightpine.example/s")", {kNew, kNew, std::nullopt}},
      {"link with a port dropped", R"("page_url": "https://brightpine.example:444/s")", {kNew, kNew, std::nullopt}},
      {"link over 256 characters dropped",
       R"("page_url": "https://brightpine.example/)" + std::string(240, 'a') + "\"", {kNew, kNew, std::nullopt}},
  };
  for (const auto& c : cases) {
    // set_cache rewrites the whole file, so each case sees only its own entry.
    set_cache(R"("s": {"latest_build": "b13-20250101-0000", )" + c.entry + "}");
    EXPECT_EQ(update_of("s", kOld), c.expected) << c.what;
  }
}

// A row gets a result only when the installed build and the catalog build are comparable and the
// catalog build is strictly newer. An equal or older build, "2.0" against a build stamp, an
// unparsable side and a stage the catalog lacks give nothing; only "2.0" over "1.9" counts.
TEST_F(CatalogUpdates, OnlyStrictlyNewerComparableBuildsCount) {
  set_cache(R"("same": {"latest_build": "b12-20260101-0000", "label": "v1.2"},
               "older": {"latest_build": "b11-20270101-0000"},
               "dotted": {"latest_build": "2.0"},
               "dotted_newer": {"latest_build": "2.0"},
               "broken": {"latest_build": "soon"},
               "new": {"latest_build": "b13-20250101-0000"})");
  const Rows rows = {{"same", kOld},          {"older", kOld},    {"dotted", kOld}, {"dotted_newer", "1.9"},
                     {"broken", kOld},        {"new", "garbage"}, {"unknown", kOld}};
  const auto found = updates(rows);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at("dotted_newer"), (StageUpdateInfo{"2.0", "2.0", std::nullopt}));
}

// Results are keyed by stage id, so two rows of one stage yield one result.
TEST_F(CatalogUpdates, ALaterRowOfTheSameStageReplacesTheEarlierResult) {
  set_cache(R"("s": {"latest_build": "b13-20250101-0000"})");
  approve("s", kNewer);
  const auto found = updates({{"s", kOld}, {"s", kNew}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at("s").latest_build, kNewer);
}

// An override that fails to load, too big or broken, is skipped and the cache still answers. A web
// address as override, with no cache and no trust catalog, gives an empty map and no error.
TEST_F(CatalogUpdates, UnusableSourcesAreTreatedAsMissing) {
  set_cache(R"("s": {"latest_build": "b13-20250101-0000"})");
  // The padding takes the file past kVersionsCatalogMaxBytes, so its newer b20 build must not be
  // seen.
  test::write_text_file(override_, R"({"stages": {"s": {"latest_build": "b20-20250101-0000"}}})" +
                                       std::string(kVersionsCatalogMaxBytes, ' '));
  EXPECT_EQ(update_of("s", kOld)->latest_build, kNew) << "an oversized override";
  test::write_text_file(override_, "{");
  EXPECT_EQ(update_of("s", kOld)->latest_build, kNew) << "a broken override";
  EXPECT_EQ(load_catalog_updates("https://brightpine.example/v.json", std::nullopt, std::nullopt, Rows{{"s", kOld}}),
            (std::map<std::string, StageUpdateInfo>{}))
      << "a web address as override, no cache, no trust catalog";
}

}  // namespace
}  // namespace kdx
