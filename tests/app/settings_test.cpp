/*
 * Tests how settings are written as text, read back, loaded from and saved to their file, and
 * where their data folder is placed. settings_to_json writes one member per line in a fixed order,
 * escaping quotes, backslashes and control bytes. parse_settings reads that form back and also
 * accepts looser ones. load_settings_file wraps parsing with disk handling: a rejected file is
 * moved aside under a name of its own, reported in a notice, and saving is blocked only when that
 * move fails. save_settings_file works through a file-operations object, which the tests swap for
 * failing or counting ones.
 */
#include "app/settings/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "app/settings/versions_catalog.hpp"
#include "support/file_faults.hpp"
#include "base/path_text.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// The exact text for default settings: each optional member is null and the stem list is an empty
// array. The rejected-file test reuses it as a known-valid text.
constexpr std::string_view kDefaultsText =
    "{\n"
    "  \"game_root\": null,\n"
    "  \"last_verified_game_build\": null,\n"
    "  \"included_foreign_stems\": [],\n"
    "  \"versions_url\": null\n"
    "}";

AppSettings full_settings() {
  AppSettings settings;
  settings.game_root = path_from_utf8("/games/Assetto \"Corsa\" Rally\\ä");
  settings.last_verified_game_build = "26756580";
  settings.included_foreign_stems = {"pakchunk99-MorvoRegistry_2_P", "tab\there", "pakchunk99-MorvoRegistry_2_P"};
  settings.versions_url = "file:///srv/cat/v.json\x01";
  return settings;
}

TEST(SettingsText, IsWrittenExactlyOneMemberALine) {
  EXPECT_EQ(settings_to_json(AppSettings{}), kDefaultsText);
  EXPECT_EQ(settings_to_json(full_settings()),
            "{\n"
            "  \"game_root\": \"/games/Assetto \\\"Corsa\\\" Rally\\\\ä\",\n"
            "  \"last_verified_game_build\": \"26756580\",\n"
            "  \"included_foreign_stems\": [\n"
            "    \"pakchunk99-MorvoRegistry_2_P\",\n"
            "    \"tab\\there\",\n"
            "    \"pakchunk99-MorvoRegistry_2_P\"\n"
            "  ],\n"
            "  \"versions_url\": \"file:///srv/cat/v.json\\u0001\"\n"
            "}");
}

TEST(SettingsText, ReadsWhatItWritesAndTheLooserForms) {
  // Round trip: the written text parses back to equal settings, so the repeated stem and every
  // escape are kept.
  EXPECT_EQ(parse_settings(*settings_to_json(full_settings())), full_settings());
  // Each case pairs a text with the settings it must give. Unknown members are skipped at any
  // depth. A positional array fills game_root, last_verified_game_build, included_foreign_stems
  // and versions_url in that order; for example, [null, "7", ["s"], "u"] gives build 7, stems {s}
  // and url u.
  const struct {
    const char* what;
    const char* text;
    AppSettings expected;
  } cases[] = {
      {"empty object", "{}", {}},
      {"white space around", " \r\n\t{}\n ", {}},
      {"only versions_url", R"({"versions_url": "v.json"})", {.versions_url = "v.json"}},
      {"nulls are absent", R"({"game_root": null, "last_verified_game_build": null, "versions_url": null})", {}},
      {"members in any order",
       R"({"included_foreign_stems": ["a", "A"], "game_root": "/g"})",
       {.game_root = "/g", .included_foreign_stems = {"a", "A"}}},
      {"unknown members skipped, nested ones too",
       R"({"window": {"w": [1, {"x": null}]}, "last_verified_game_build": "1"})",
       {.last_verified_game_build = "1"}},
      {"array of two", R"(["/g", null])", {.game_root = "/g"}},
      {"array of four", R"([null, "7", ["s"], "u"])",
       {.last_verified_game_build = "7", .included_foreign_stems = {"s"}, .versions_url = "u"}},
  };
  for (const auto& c : cases) {
    auto settings = parse_settings(c.text);
    // Stops at the first text that fails to parse and shows that case's error message.
    ASSERT_TRUE(settings) << c.what << ": " << settings.error().message();
    EXPECT_EQ(*settings, c.expected) << c.what;
  }
}

// Each test gets a fresh temporary folder with the settings file one level down in data/. The
// parent folder may therefore be missing, and whatever else sits in it was left there by loading
// or saving.
class SettingsFile : public ::testing::Test {
 protected:
  // The files beside the settings file, in name order.
  std::vector<std::filesystem::path> kept_files() const {
    std::vector<std::filesystem::path> kept;
    // Both files and folders are listed, compared by full path.
    for (const auto& entry : std::filesystem::directory_iterator(path_.parent_path()))
      if (entry.path() != path_) kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  // Declared before path_ so that it is built first, since path_ is made from it.
  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "data/settings.json";
};

TEST_F(SettingsFile, RejectedFilesGiveTheDefaultsAndANotice) {
  const std::string valid = std::string(kDefaultsText);
  // Each text fails for a different reason: bytes before or after the object, a repeated known
  // member, a member of the wrong type, an array of the wrong length, a cut-short text, one byte
  // over kSettingsMaxBytes, or invalid UTF-8 inside a member that would otherwise be skipped.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"text after the object", valid + " x"},
      {"a second object", valid + "{}"},
      {"not an object", R"("settings")"},
      {"game_root twice", R"({"game_root": "/a", "game_root": "/a"})"},
      {"versions_url twice", R"({"versions_url": null, "versions_url": null})"},
      {"game_root a number", R"({"game_root": 7})"},
      {"last_verified_game_build a bool", R"({"last_verified_game_build": true})"},
      {"versions_url a list", R"({"versions_url": ["u"]})"},
      {"included_foreign_stems null", R"({"included_foreign_stems": null})"},
      {"included_foreign_stems a text", R"({"included_foreign_stems": "a"})"},
      {"included_foreign_stems holding a number", R"({"included_foreign_stems": ["a", 1]})"},
      {"array of one", R"(["/g"])"},
      {"empty array", R"([])"},
      {"array of five", R"([null, null, [], null, null])"},
      {"cut short", valid.substr(0, valid.size() - 1)},
      {"larger than 1 MiB", valid + std::string(kSettingsMaxBytes + 1 - valid.size(), ' ')},
      {"a bad byte in an unknown member", R"({"versions_url": "v.json", "window": {"title": ")" "\xff" R"("}})"},
  };
  for (const auto& c : cases) {
    // Wiping the folder means no file kept from an earlier case remains, so kept_files must find
    // exactly one.
    std::filesystem::remove_all(path_.parent_path());
    test::write_text_file(path_, c.text);
    const LoadedSettings loaded = load_settings_file(path_);
    EXPECT_EQ(loaded.settings, AppSettings{}) << c.what;
    // Saving stays allowed because the bad file has already been moved out of the way.
    EXPECT_TRUE(loaded.saving_allowed) << c.what;
    ASSERT_TRUE(loaded.notice) << c.what;
    EXPECT_NE(loaded.notice->find(path_.string()), std::string::npos) << *loaded.notice;
    // The file is moved aside before anything can be saved over it, and the notice says where.
    EXPECT_FALSE(std::filesystem::exists(path_)) << c.what;
    const auto kept = kept_files();
    ASSERT_EQ(kept.size(), 1u) << c.what;
    // The kept file holds the original bytes unchanged, and the notice names both the settings
    // path and where the file went.
    EXPECT_EQ(test::read_text_file(kept[0]), c.text) << c.what;
    EXPECT_NE(loaded.notice->find("The file was kept as " + kept[0].string() + "."), std::string::npos)
        << *loaded.notice;
  }
}

TEST_F(SettingsFile, EveryUnusableFileIsKeptUnderANameOfItsOwn) {
  // A kept name is settings.unusable- followed by an 8-digit and a 6-digit stamp ending in Z, with
  // an optional -N suffix so that loads within the same second each get a separate name.
  const std::regex kept_name(R"(settings\.unusable-\d{8}-\d{6}Z(-\d+)?\.json)");
  const std::string texts[] = {"first", "second", "third"};
  for (const auto& text : texts) {
    // No wipe between loads: each load moves the file aside, and the next write makes it again.
    test::write_text_file(path_, text);
    EXPECT_TRUE(load_settings_file(path_).notice);
  }
  const auto kept = kept_files();
  ASSERT_EQ(kept.size(), 3u) << "no kept file replaces an earlier one";
  std::set<std::string> kept_texts;
  for (const auto& file : kept) {
    EXPECT_TRUE(std::regex_match(file.filename().string(), kept_name)) << file;
    kept_texts.insert(test::read_text_file(file));
  }
  EXPECT_EQ(kept_texts, (std::set<std::string>{"first", "second", "third"}));
}

TEST_F(SettingsFile, AnUnusableFileThatCannotBeMovedAsideMustNotBeSavedOver) {
  test::write_text_file(path_, "{\"versions_url\": \"v.json\",}");
  // The rename that must not replace is made to fail for settings.json; the notice expected below
  // reports that failure as a busy device or resource.
  test::FailingFileOps cannot_move(FileOpKind::RenameNoReplace, "settings.json");
  const LoadedSettings loaded = load_settings_file(path_, cannot_move);
  EXPECT_EQ(loaded.settings, AppSettings{});
  // Saving is refused, since a save would replace the bad file that is still in place.
  EXPECT_FALSE(loaded.saving_allowed);
  ASSERT_TRUE(loaded.notice);
  // The parse error gives a line and column: column 27 is the closing brace just after the comma.
  EXPECT_EQ(*loaded.notice, "Settings file " + path_.string() +
                                " was not used (trailing comma at line 1 column 27) and could not be moved aside (" +
                                os_error_text(std::make_error_code(std::errc::device_or_resource_busy)) +
                                "); the default settings are in use and no change to them is saved while that "
                                "file stays.");
  EXPECT_EQ(test::read_text_file(path_), "{\"versions_url\": \"v.json\",}");
  EXPECT_TRUE(kept_files().empty());
}

TEST_F(SettingsFile, AFileOfExactlyTheLimitIsRead) {
  const std::string text = R"({"versions_url": "v.json"})";
  // Spaces pad the file to exactly kSettingsMaxBytes. Together with the one-byte-over case above,
  // this shows the limit is inclusive.
  test::write_text_file(path_, text + std::string(kSettingsMaxBytes - text.size(), ' '));
  const LoadedSettings loaded = load_settings_file(path_);
  EXPECT_EQ(loaded.settings.versions_url, "v.json");
  EXPECT_FALSE(loaded.notice);
}

TEST_F(SettingsFile, NoFileIsTheQuietFirstStartAndAFolderInItsPlaceIsNoticed) {
  // A missing file is a normal first start: defaults, no notice, and no folder is made.
  const LoadedSettings missing = load_settings_file(path_);
  EXPECT_EQ(missing.settings, AppSettings{});
  EXPECT_FALSE(missing.notice);
  EXPECT_FALSE(std::filesystem::exists(path_.parent_path())) << "loading creates nothing";

  // A folder in place of the file gets a notice but is left where it is.
  std::filesystem::create_directories(path_);
  const LoadedSettings folder = load_settings_file(path_);
  EXPECT_EQ(folder.settings, AppSettings{});
  EXPECT_TRUE(folder.notice);
  EXPECT_TRUE(std::filesystem::is_directory(path_)) << "a folder is not moved: no save can replace it";
  EXPECT_TRUE(kept_files().empty());
}

TEST_F(SettingsFile, SaveCreatesTheFolderAndLoadReadsItBack) {
  // Saving makes the missing data/ folder itself.
  ASSERT_TRUE(save_settings_file(real_file_ops(), path_, full_settings()));
  EXPECT_EQ(test::read_text_file(path_), *settings_to_json(full_settings()));
  const LoadedSettings loaded = load_settings_file(path_);
  EXPECT_EQ(loaded.settings, full_settings());
  EXPECT_FALSE(loaded.notice);
  // Exactly one entry remains, so the temporary file used for writing was renamed or removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path_.parent_path()), {}), 1)
      << "no temporary sibling is left";
}

TEST_F(SettingsFile, ASaveFailingAtAnyStepLeavesTheOldFileWhole) {
  AppSettings old_settings;
  old_settings.versions_url = "old.json";
  ASSERT_TRUE(save_settings_file(real_file_ops(), path_, old_settings));
  const std::string old_text = test::read_text_file(path_);

  // With no failing step, the CrashingFileOps only counts the operations a full save takes; the
  // loop then fails each of those steps in turn.
  test::CrashingFileOps counter;
  ASSERT_TRUE(save_settings_file(counter, path_, old_settings));
  ASSERT_GT(counter.operations(), 3u);
  for (std::uint64_t step = 1; step <= counter.operations(); ++step) {
    test::CrashingFileOps failing(step);
    auto saved = save_settings_file(failing, path_, full_settings());
    EXPECT_FALSE(saved) << "failing at operation " << step;
    // Only the last operation, the flush of the folder after the rename, comes after the new
    // file has taken the old one's place.
    const bool renamed = step == counter.operations();
    EXPECT_EQ(test::read_text_file(path_), renamed ? *settings_to_json(full_settings()) : old_text)
        << "failing at operation " << step;
    // Puts the old file back so that each step starts from the same state.
    ASSERT_TRUE(save_settings_file(real_file_ops(), path_, old_settings));
  }
}

TEST_F(SettingsFile, AGameFolderThatIsNotUtf8IsRefusedBeforeTheDiskIsTouched) {
  ASSERT_TRUE(save_settings_file(real_file_ops(), path_, full_settings()));
  const std::string old_text = test::read_text_file(path_);
  AppSettings settings;
  // A name that is not valid UTF-8 cannot go into the JSON text.
  settings.game_root = "/games" / test::non_unicode_name("");
  test::CrashingFileOps counter;
  auto saved = save_settings_file(counter, path_, settings);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "I/O error: path contains invalid UTF-8 characters");
  // A count of zero shows the save was refused before any file operation.
  EXPECT_EQ(counter.operations(), 0u);
  EXPECT_EQ(test::read_text_file(path_), old_text);
}

TEST(AppSettings, RemoveForeignStemIgnoresOnlyAsciiCase) {
  AppSettings settings;
  settings.included_foreign_stems = {"morvo", "Morvo_2", "MORVO", "zz_Äb", "other", "morvo"};
  // Every entry equal to the argument with ASCII case folded is removed, the rest keep their
  // order, and the longer "Morvo_2" stays.
  settings.remove_foreign_stem("MoRvO");
  EXPECT_EQ(settings.included_foreign_stems, (std::vector<std::string>{"Morvo_2", "zz_Äb", "other"}));
  settings.remove_foreign_stem("ZZ_äB");
  EXPECT_EQ(settings.included_foreign_stems, (std::vector<std::string>{"Morvo_2", "zz_Äb", "other"}))
      << "non-ASCII letters compare exactly";
}

TEST(SettingsLocation, FollowsTheDataFolderOfTheEnvironment) {
  const struct {
    const char* what;
    std::optional<std::string> appdata, xdg, home;
    std::filesystem::path folder;
  } cases[] = {
      {"APPDATA first", "/w/appdata", "/x", "/h", "/w/appdata/Kestrelon"},
#ifdef _WIN32
      {"the Linux folders are not Windows' own", std::nullopt, "/x/data", "/home/p", "Kestrelon_state"},
#else
      {"then XDG_DATA_HOME", std::nullopt, "/x/data", "/h", "/x/data/Kestrelon"},
      {"then HOME", std::nullopt, std::nullopt, "/home/p", "/home/p/.local/share/Kestrelon"},
#endif
      {"else a relative folder", std::nullopt, std::nullopt, std::nullopt, "Kestrelon_state"},
  };
  for (const auto& c : cases) {
    // All three variables are set from the case, with nullopt meaning absent, so no value from the
    // real environment leaks in.
    test::ScopedEnv appdata("APPDATA", c.appdata), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    // The settings file, the logs and the versions cache all sit in the same chosen folder.
    EXPECT_EQ(settings_path(), c.folder / "settings.json") << c.what;
    EXPECT_EQ(logs_dir(), c.folder / "logs") << c.what;
    EXPECT_EQ(versions_cache_path(), c.folder / "trust" / "versions.json") << c.what;
  }
}

// Records each requested folder or link instead of opening it, so the test can check what would
// have been opened.
class RecordingOpener : public Opener {
 public:
  void open_folder(const std::filesystem::path& folder) override { opened.push_back(folder.string()); }
  void open_link(std::string_view url) override { opened.emplace_back(url); }
  std::vector<std::string> opened;
};

TEST(OpenPath, OpensOnlyExistingFolders) {
  test::TempDir dir;
  test::write_text_file(dir / "file", "x");
  RecordingOpener opener;
  // A regular file and a missing path are both passed over without any call to the opener.
  open_path(dir / "file", opener);
  open_path(dir / "missing", opener);
  EXPECT_TRUE(opener.opened.empty());
  open_path(dir.path(), opener);
  EXPECT_EQ(opener.opened, std::vector<std::string>{dir.path().string()});
}

}  // namespace
}  // namespace kdx
