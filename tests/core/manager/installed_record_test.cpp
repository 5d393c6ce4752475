/*
 * Tests the installed-stage record: its pretty JSON form, a parser that takes members in any order
 * with defaults and skips unknown keys, and refusal of damaged text. It also tests the manager's
 * loading of every record in the kdx_cards folder. record_of builds records that the tests write
 * with store; member_text cuts single members out of the written text to build files by hand.
 * load_installed_records fails as a whole on any bad entry. list_installed_records sets damaged
 * entries apart with their errors and still returns the readable records.
 */
#include "core/manager/installed_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/path_text.hpp"
#include "core/manager/install_manager.hpp"
#include "support/files.hpp"
#include "support/game_folders.hpp"
#include "support/links.hpp"
#include "support/pack_builder.hpp"

namespace kdx {
namespace {

using test::read_text_file;
using test::write_text_file;

// The signature status and channel are set away from their defaults (Unsigned and Release), so a
// round trip shows that both survive.
InstalledStageRecord record_of(const std::string& stage_id) {
  InstalledStageRecord r;
  r.manifest = test::manifest_for({{"stage/x.pak", {1, 2, 3}}}, "rally", stage_id);
  r.menu_card = test::valid_menu_card("rally", stage_id);
  // Mod file names embed the stage id, so records for different ids differ in more than the
  // manifest.
  r.mod_files = {"zz_kdx_rally_" + stage_id + "_P.pak", "zz_kdx_rally_" + stage_id + "_P.utoc"};
  r.signature_status = CommunitySigned{"maker", std::string(64, 'f')};
  r.channel = ReleaseChannel::Draft;
  return r;
}

MenuArtApproval approval() {
  MenuArtApproval a;
  a.schema = "kdx_menu_art_approval/1";
  a.approved_by = "reviewer";
  a.approved_at_utc = "2026-01-02T03:04:05Z";
  a.rally_art_sha256 = {{"logo.png", std::string(64, 'a')}};
  return a;
}

// The parser takes raw bytes; the view is reinterpreted without copying, so the text must outlive
// the call.
CoreResult<InstalledStageRecord> parse(std::string_view text) {
  return parse_installed_stage_record(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The JSON text of one member of a written record, for building files by hand.
std::string member_text(const InstalledStageRecord& r, const std::string& key) {
  // Worked example: for the last member "channel", the text ends with `\n  "channel": "draft"\n}`.
  // No later member start exists, so the end is the final newline, and the result is `  "channel":
  // "draft"` with its indent but no comma.
  auto text = r.to_pretty_json().value();
  auto start = text.find("\n  \"" + key + "\": ");
  // The search starts one past the newline before this member so that it finds the next member's
  // newline, not its own.
  auto next = text.find("\n  \"", start + 1);
  // For a member that has a following one, the end is the comma just before that member's newline.
  // Nested members are indented deeper and never match the two-space pattern.
  auto end = next == std::string::npos ? text.rfind('\n') : text.rfind(',', next);
  return text.substr(start + 1, end - start - 1);
}

TEST(InstalledRecord, RoundTripsWithAndWithoutAnApproval) {
  for (bool with_approval : {false, true}) {
    auto r = record_of("alpha");
    if (with_approval) r.menu_art_approval = approval();
    auto text = r.to_pretty_json();
    ASSERT_TRUE(text);
    auto back = parse(*text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, r);
    // The approval member is written only when present; it is omitted, not written as null.
    EXPECT_EQ(text->find("menu_art_approval") != std::string::npos, with_approval);
    EXPECT_TRUE(text->starts_with("{\n  \"manifest\": {"));
    EXPECT_EQ(text->back(), '}');
  }
  auto text = record_of("alpha").to_pretty_json().value();
  // Channel is written last, and the closing brace follows directly after its newline.
  EXPECT_TRUE(text.ends_with("\n  \"channel\": \"draft\"\n}"));
}

TEST(InstalledRecord, ReadsMembersInAnyOrderWithDefaultsAndUnknownKeys) {
  auto r = record_of("alpha");
  auto manifest = member_text(r, "manifest");
  auto card = member_text(r, "menu_card");
  auto files = member_text(r, "mod_files");
  // An unknown member with nested content sits among the known ones, which appear in a shuffled
  // order.
  auto reordered = "{" + files + ", \"extra\": {\"deep\": [1]},\n" + card + ",\n  \"channel\": \"draft\",\n" +
                   member_text(r, "signature_status") + ",\n" + manifest + "}";
  EXPECT_EQ(parse(reordered).value(), r);

  // signature_status and channel are left out and the approval is explicit null; all three must
  // take their defaults.
  auto defaults = parse("{" + manifest + ",\n" + card + ",\n" + files + ",\n  \"menu_art_approval\": null}");
  ASSERT_TRUE(defaults) << defaults.error().message();
  EXPECT_TRUE(std::holds_alternative<Unsigned>(defaults->signature_status));
  EXPECT_EQ(defaults->channel, ReleaseChannel::Release);
  EXPECT_FALSE(defaults->menu_art_approval);
  // A null approval reads as absent, and unknown keys are dropped, so neither appears when the
  // record is written again.
  EXPECT_EQ(defaults->to_pretty_json().value().find("menu_art_approval"), std::string::npos);
  EXPECT_EQ(defaults->to_pretty_json().value().find("extra"), std::string::npos);
}

TEST(InstalledRecord, RefusesDamagedRecords) {
  auto r = record_of("alpha");
  auto manifest = member_text(r, "manifest");
  struct Case {
    const char* what;
    std::string text;
    const char* message_start;
  };
  // Only the start of each message is compared. For "not an object", only the "JSON error: "
  // prefix is fixed.
  const Case cases[] = {
      {"no mod_files, no menu_card", "{" + manifest + "}", "JSON error: missing field `menu_card`"},
      {"manifest twice", "{" + manifest + ",\n" + manifest + "}", "JSON error: duplicate field `manifest`"},
      {"null channel", "{" + manifest + ", \"channel\": null}", "JSON error: expected value"},
      {"not an object", "[1]", "JSON error: "},
      {"trailing text", r.to_pretty_json().value() + "x", "JSON error: trailing characters"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_TRUE(parsed.error().message().starts_with(c.message_start)) << c.what << ": " << parsed.error().message();
  }
}

// Matching is exact: neither case folding nor trimming applies.
TEST(InstalledRecord, RecordsContainStageComparesExactly) {
  std::vector<InstalledStageRecord> records{record_of("beta"), record_of("alpha")};
  EXPECT_TRUE(records_contain_stage(records, "alpha"));
  EXPECT_FALSE(records_contain_stage(records, "ALPHA"));
  EXPECT_FALSE(records_contain_stage(records, "alpha "));
  EXPECT_FALSE(records_contain_stage({}, "alpha"));
}

void store(const std::filesystem::path& path, const InstalledStageRecord& record) {
  write_text_file(path, record.to_pretty_json().value());
}

std::vector<std::string> ids(const std::vector<InstalledStageRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.manifest.stage_id);
  return out;
}

// The stage id comes from the file's content, not its name: "upper.json" loads as "Zeta". Sorting
// goes by byte value, so the uppercase "Zeta" comes before "alpha".
TEST(LoadInstalledRecords, ReadsOnlyJsonFilesSortedByStageId) {
  test::GameFolders g;
  EXPECT_EQ(g.manager.load_installed_records().value().size(), 0u);  // no kdx_cards folder

  auto cards = g.manager.cards_dir();
  store(cards / "beta.json", record_of("beta"));
  store(cards / "alpha.json", record_of("alpha"));
  store(cards / "rally_b.json", record_of("rally_b"));
  store(cards / "rally.json", record_of("rally"));
  auto upper = record_of("alpha");
  upper.manifest.stage_id = "Zeta";
  store(cards / "upper.json", upper);
  write_text_file(cards / "alpha_contact_sheet.jpg", "jpeg");
  write_text_file(cards / "notes.txt", "notes");
  // Only the lowercase ".json" extension counts, so "omega.JSON" is skipped even though its
  // content is not JSON.
  write_text_file(cards / "omega.JSON", "not read");
  // A file named only ".json" has no stem and is skipped.
  write_text_file(cards / ".json", "not read");
  auto loaded = g.manager.load_installed_records();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(ids(*loaded), (std::vector<std::string>{"Zeta", "alpha", "beta", "rally", "rally_b"}));
}

// Two files hold the same stage id. The sort must keep their directory listing order, and since
// that order depends on the filesystem, the test reads the listing itself.
TEST(LoadInstalledRecords, KeepsListingOrderAmongEqualIds) {
  test::GameFolders g;
  auto cards = g.manager.cards_dir();
  auto old = record_of("alpha");
  old.mod_files = {"old.pak"};
  store(cards / "old.json", old);
  store(cards / "alpha.json", record_of("alpha"));
  std::vector<std::string> listing;
  for (const auto& entry : std::filesystem::directory_iterator(cards)) listing.push_back(entry.path().stem().string());
  auto loaded = g.manager.load_installed_records().value();
  ASSERT_EQ(loaded.size(), 2u);
  // Whichever file the listing gave first must come first among the loaded records.
  EXPECT_EQ(loaded[0].mod_files == old.mod_files, listing[0] == "old");
}

TEST(LoadInstalledRecords, OneBadEntryFailsTheWholeLoad) {
  {
    test::GameFolders g;
    store(g.manager.cards_dir() / "alpha.json", record_of("alpha"));
    // A folder whose name ends in .json counts as an entry and fails the load with an I/O error
    // instead of being skipped.
    std::filesystem::create_directories(g.manager.cards_dir() / "x.json");
    auto loaded = g.manager.load_installed_records();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, CoreError::Kind::Io);
  }
  {
    test::GameFolders g;
    store(g.manager.cards_dir() / "alpha.json", record_of("alpha"));
    write_text_file(g.manager.cards_dir() / "broken.json", "{\"manifest\": ");
    auto loaded = g.manager.load_installed_records();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, CoreError::Kind::Json);
  }
  {
    // A damaged record far larger than any install writes is refused before it is read whole.
    test::GameFolders g;
    store(g.manager.cards_dir() / "alpha.json", record_of("alpha"));
    write_text_file(g.manager.cards_dir() / "huge.json", "{");
    // The file is grown to one byte past kRecordMaxBytes, so the size check alone must refuse it
    // with an I/O error; its content is never parsed.
    std::filesystem::resize_file(g.manager.cards_dir() / "huge.json", kRecordMaxBytes + 1);
    auto loaded = g.manager.load_installed_records();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, CoreError::Kind::Io);
  }
}

TEST(ListInstalledRecords, ADamagedRecordIsListedApartWithItsErrorAndTheOthersStillRead) {
  test::GameFolders g;
  const auto cards = g.manager.cards_dir();
  store(cards / "beta.json", record_of("beta"));
  store(cards / "alpha.json", record_of("alpha"));
  write_text_file(cards / "broken.json", "{");
  std::filesystem::create_directories(cards / "folder.json");
  auto list = g.manager.list_installed_records();
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(ids(list->records), (std::vector<std::string>{"alpha", "beta"}));
  auto damaged = list->damaged;
  // The damaged entries come in listing order, so they are sorted by path before being compared.
  std::sort(damaged.begin(), damaged.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[0].path, cards / "broken.json");
  EXPECT_EQ(damaged[0].error.kind, CoreError::Kind::Json);
  EXPECT_EQ(damaged[1].path, cards / "folder.json");
  EXPECT_EQ(damaged[1].error.kind, CoreError::Kind::Io);
  EXPECT_TRUE(std::filesystem::exists(cards / "broken.json")) << "nothing is deleted";
}

// The strict load reports the same error the list gives for that file, wrapped by
// damaged_record_error with the file's UTF-8 path.
TEST(ListInstalledRecords, TheLoadOfEveryRecordNamesTheDamagedFile) {
  test::GameFolders g;
  store(g.manager.cards_dir() / "alpha.json", record_of("alpha"));
  const auto broken = g.manager.cards_dir() / "broken.json";
  write_text_file(broken, "{");
  const DamagedRecord damaged = g.manager.list_installed_records().value().damaged.at(0);
  auto loaded = g.manager.load_installed_records();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), damaged_record_error(damaged));
  EXPECT_EQ(loaded.error().message(),
            "JSON error: installed-stage record '" + path_to_utf8(broken) + "': " + damaged.error.text);
}

TEST(ListInstalledRecords, ARecordThatIsNoRegularFileIsDamagedWithoutWaiting) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and device files of Linux";
#else
  // /dev/zero never ends, and a FIFO would hold the load until a writer comes (it comes last, so
  // that a failure stops the test before it can wait).
  test::GameFolders g;
  store(g.manager.cards_dir() / "alpha.json", record_of("alpha"));
  const auto record = g.manager.cards_dir() / "other.json";
  // The link is tried only where the test may make one. It is removed afterwards so that the same
  // path can hold the FIFO.
  if (test::make_symlink("/dev/zero", record)) {
    auto from_device = g.manager.list_installed_records();
    ASSERT_TRUE(from_device) << from_device.error().message();
    ASSERT_EQ(from_device->damaged.size(), 1u);
    ASSERT_EQ(from_device->damaged[0].error.message(), "I/O error: not a regular file");
    std::filesystem::remove(record);
  }
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  auto from_fifo = g.manager.list_installed_records();
  ASSERT_TRUE(from_fifo) << from_fifo.error().message();
  // The FIFO is set apart as damaged and the real record still loads beside it.
  EXPECT_EQ(ids(from_fifo->records), (std::vector<std::string>{"alpha"}));
  ASSERT_EQ(from_fifo->damaged.size(), 1u);
  EXPECT_EQ(from_fifo->damaged[0].error.message(), "I/O error: not a regular file");
#endif
}

}  // namespace
}  // namespace kdx
