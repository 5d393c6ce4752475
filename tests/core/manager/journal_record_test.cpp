/*
 * Tests reading and writing journal records, the transaction log that names each tracked file with
 * its temporary, final and backup paths. Writing must produce one exact pretty form with fixed
 * member order and must refuse paths that are not UTF-8. Reading accepts that form, members in any
 * order with unknown keys skipped, a positional array form, and enumerations written as single-key
 * objects. Every refusal is a JSON error that reports its position.
 */
#include "core/manager/journal_record.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"

namespace kdx {
namespace {

// The bytes of the view are reinterpreted without copying, so the text must outlive the call.
CoreResult<JournalRecord> parse(std::string_view text) {
  return parse_journal_record(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The tracked files vary which optional members are set: a Windows path with backslashes and a
// path with quotes test escaping, and the third file has only its temporary path.
JournalRecord sample() {
  JournalRecord r{"tx_1700000000123456789_7", JournalOperation::Install, "alpha", JournalState::RebuildingRegistry,
                  {}, {}, 1700000000};
  r.staged_files.push_back(TrackedFile{std::nullopt, "C:\\ACR\\~mods\\a.pak", std::nullopt, std::string(64, 'a'), false});
  r.staged_files.push_back(TrackedFile{std::nullopt, "/g/~mods/b \"q\".pak", "/g/~mods/b \"q\".pak.kdx_bak_1_2",
                                       std::nullopt, true});
  r.registry_files.push_back(TrackedFile{"/g/~mods/r.pak.kdx_tmp_1_3", "/g/~mods/r.pak", std::nullopt, std::nullopt, true});
  return r;
}

// The exact form has members in declaration order and two-space indents, empty arrays as "[]" on
// one line, and zero written as a plain number.
TEST(JournalRecordWriting, WritesTheStoredFormExactly) {
  JournalRecord fresh{"tx_5_1", JournalOperation::Remove, "alpha", JournalState::Preparing, {}, {}, 0};
  EXPECT_EQ(serialize_journal_record(fresh).value(),
            "{\n"
            "  \"tx_id\": \"tx_5_1\",\n"
            "  \"operation\": \"remove\",\n"
            "  \"stage_id\": \"alpha\",\n"
            "  \"state\": \"preparing\",\n"
            "  \"staged_files\": [],\n"
            "  \"registry_files\": [],\n"
            "  \"created_at_unix\": 0\n"
            "}");
  // Absent optional members are written as null, not left out, and each backslash in a path is
  // doubled.
  JournalRecord one{"tx_5_2", JournalOperation::Update, "kdx_registry", JournalState::SwappingRegistry, {}, {}, 42};
  one.registry_files.push_back(
      TrackedFile{std::nullopt, "C:\\ACR\\~mods\\r.pak", "C:\\ACR\\~mods\\r.pak.kdx_bak_1_2", std::nullopt, true});
  EXPECT_EQ(serialize_journal_record(one).value(),
            "{\n"
            "  \"tx_id\": \"tx_5_2\",\n"
            "  \"operation\": \"update\",\n"
            "  \"stage_id\": \"kdx_registry\",\n"
            "  \"state\": \"swapping_registry\",\n"
            "  \"staged_files\": [],\n"
            "  \"registry_files\": [\n"
            "    {\n"
            "      \"tmp_path\": null,\n"
            "      \"final_path\": \"C:\\\\ACR\\\\~mods\\\\r.pak\",\n"
            "      \"backup_path\": \"C:\\\\ACR\\\\~mods\\\\r.pak.kdx_bak_1_2\",\n"
            "      \"sha256\": null,\n"
            "      \"existed_before\": true\n"
            "    }\n"
            "  ],\n"
            "  \"created_at_unix\": 42\n"
            "}");
}

TEST(JournalRecordWriting, RoundTripsAndRefusesPathsThatAreNotUtf8) {
  auto text = serialize_journal_record(sample());
  ASSERT_TRUE(text);
  auto back = parse(*text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, sample());

  // Each of the seven states must survive writing and reading, including the multi-word ones
  // written in snake case.
  for (auto state : {JournalState::Preparing, JournalState::StagingFiles, JournalState::SwappingFiles,
                     JournalState::RebuildingRegistry, JournalState::SwappingRegistry, JournalState::Committed,
                     JournalState::RollingBack}) {
    auto r = sample();
    r.state = state;
    EXPECT_EQ(parse(serialize_journal_record(r).value()).value().state, state);
  }

  auto bad = sample();
  // The temporary path gets a name that is not valid Unicode; writing must fail with a JSON error
  // instead of producing lossy text.
  bad.registry_files[0].tmp_path = "/g/~mods" / test::non_unicode_name("", ".kdx_tmp_1_1");
  auto refused = serialize_journal_record(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CoreError::Kind::Json);
  EXPECT_EQ(refused.error().message(), "JSON error: path contains invalid UTF-8 characters");
}

// The four leading members are shared by the object cases; record_with appends the rest and closes
// the brace.
constexpr const char* kHead = R"("tx_id": "t", "operation": "install", "stage_id": "s", "state": "preparing", )";

std::string record_with(std::string_view rest) { return "{" + std::string(kHead) + std::string(rest) + "}"; }

// Each form below must parse to the same seven-member record.
TEST(JournalRecordReading, AcceptsTheForms) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"object", record_with(R"("staged_files": [], "registry_files": [], "created_at_unix": 5)")},
      {"members in any order, unknown keys skipped",
       R"({"created_at_unix": 5, "x": {"deep": [1, {"y": null}]}, "registry_files": [], "staged_files": [],)"
       R"( "state": "preparing", "stage_id": "s", "operation": "install", "tx_id": "t"})"},
      {"array form", R"(["t", "install", "s", "preparing", [], [], 5])"},
      {"enumerations as objects", R"(["t", {"install": null}, "s", {"preparing": null}, [], [], 5])"},
  };
  JournalRecord expected{"t", JournalOperation::Install, "s", JournalState::Preparing, {}, {}, 5};
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message();
    EXPECT_EQ(*r, expected) << c.what;
  }
}

// In object form only final_path and existed_before are given; the other members read as empty. In
// array form, all five are positional and null marks an empty one.
TEST(JournalRecordReading, TrackedFilesMayLeaveOutTheOptionalMembers) {
  auto r = parse(record_with(
      R"("staged_files": [{"final_path": "/m/a", "existed_before": true}, ["/m/b.kdx_tmp_1_1", "/m/b", null, "ab", false]],)"
      R"( "registry_files": [], "created_at_unix": 5)"));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->staged_files.size(), 2u);
  EXPECT_EQ(r->staged_files[0], (TrackedFile{std::nullopt, "/m/a", std::nullopt, std::nullopt, true}));
  EXPECT_EQ(r->staged_files[1], (TrackedFile{"/m/b.kdx_tmp_1_1", "/m/b", std::nullopt, "ab", false}));
}

TEST(JournalRecordReading, RefusesWhatIsNotAJournal) {
  const std::string tail = R"("registry_files": [], "created_at_unix": 5)";
  struct Case {
    const char* what;
    std::string text;
    const char* message_start;
  };
  // An empty message_start checks only the error kind and the position text, not the wording.
  const Case cases[] = {
      {"tracked file without existed_before",
       record_with(R"("staged_files": [{"final_path": "/m/a"}], )" + tail), "missing field `existed_before`"},
      {"state twice", R"({"state": "preparing", "state": "committed"})", "duplicate field `state`"},
      {"missing member", record_with(R"("staged_files": [], "registry_files": [])"), "missing field `created_at_unix`"},
      {"negative time", record_with(R"("staged_files": [], "registry_files": [], "created_at_unix": -1)"),
       "invalid value: integer `-1`, expected u64"},
      {"fractional time", record_with(R"("staged_files": [], "registry_files": [], "created_at_unix": 1.5)"),
       "invalid type: floating point `1.5`, expected u64"},
      {"exponent time", record_with(R"("staged_files": [], "registry_files": [], "created_at_unix": 1e3)"),
       "invalid type: floating point"},
      {"time beyond 64 bits",
       record_with(R"("staged_files": [], "registry_files": [], "created_at_unix": 18446744073709551616)"), ""},
      {"state in another case",
       R"({"tx_id": "t", "operation": "install", "stage_id": "s", "state": "Committed"})",
       "unknown variant `Committed`, expected one of `preparing`, "},
      {"unknown operation", R"({"tx_id": "t", "operation": "delete"})",
       "unknown variant `delete`, expected one of `install`, `update`, `remove`"},
      {"short array", R"(["t", "install", "s", "preparing", [], []])", ""},
      {"long array", R"(["t", "install", "s", "preparing", [], [], 5, 6])", ""},
      {"trailing text", record_with(R"("staged_files": [], )" + tail) + " {}", "trailing characters"},
      {"not an object", "5", "invalid type: integer `5`, expected struct JournalRecord"},
      {"tracked file not an object", record_with(R"("staged_files": [true], )" + tail),
       "invalid type: boolean `true`, expected struct TrackedFile"},
      {"empty", "", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, CoreError::Kind::Json) << c.what;
    EXPECT_TRUE(r.error().text.starts_with(c.message_start)) << c.what << ": " << r.error().text;
    // Every refusal carries its position within the text, even the one for empty input.
    EXPECT_NE(r.error().text.find(" at line "), std::string::npos) << c.what << ": " << r.error().text;
  }
}

}  // namespace
}  // namespace kdx
