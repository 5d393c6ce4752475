/*
 * Tests merging rows from foreign IoStore packs into the stock menu tables, and the report that
 * merging leaves behind. Most tests build packs with the test writers, run merge_foreign_pack
 * through the Merge fixture and compare the ForeignMergeReport: the packs merged, the rows added,
 * and the exact warning for each pack, table chunk or row that was skipped. A Merge keeps one set
 * of tables and one report across its calls, so a later merge sees the rows an earlier one added.
 * Other tests call remap_names and foreign_pack_display_name directly, and the last one runs the
 * whole rebuild_registry.
 */
#include "registry/foreign_merge.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "registry/registry_merge.hpp"
#include "registry/unversioned.hpp"
#include "support/files.hpp"
#include "support/merge_fixtures.hpp"
#include "support/stock_container.hpp"
#include "support/temp_dir.hpp"
#include "support/utoc_builder.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;
using namespace test;

// A pack's copy of DT_Tracks: the stock rows, then the given rows copied from AlsaceS2Munster with
// a reference to a location only the pack knows.
MenuTable pack_tracks(const std::vector<std::string>& rows) {
  // Starting from the stock table keeps every stock row, so only the rows added below can be new
  // to a merge.
  MenuTable table = test::stock_menu_table(menu_table::Tracks);
  for (const std::string& row : rows) {
    // The template row must exist in the stock table; its fields are copied whole and only field 5
    // is replaced.
    StructFields fields = *table.clone_template_row("AlsaceS2Munster");
    // Both names are interned into the pack's own package, so their indices belong to the pack's
    // NameMap and a merge must remap them into the merged table's.
    PV::Struct location{{{0, PV::Name{{table.package.intern_name("TracksLocations"), 0}}},
                         {1, PV::Name{{table.package.intern_name("Loc_" + row), 0}}}}};
    set_struct_field(fields, 5, location);
    // add_row reports false for a name the table already has, which would fail the test.
    EXPECT_TRUE(table.add_row(row, std::move(fields)));
  }
  return table;
}

// A pack's copy of DT_TracksVariants: the stock rows, then a copy of SwedenS1VargasenFullForward
// under each given name, with its fields unchanged.
MenuTable pack_variants(const std::vector<std::string>& rows) {
  MenuTable table = test::stock_menu_table(menu_table::TracksVariants);
  for (const std::string& row : rows) EXPECT_TRUE(table.add_row(row, *table.clone_template_row("SwedenS1VargasenFullForward")));
  return table;
}

// One merge target: a temporary folder for the packs, the stock tables to merge into, and the
// report that every merge call adds to. stock is filled from tables when the fixture is built,
// which works because members initialize in declaration order; rows added to tables later are
// therefore not in it.
struct Merge {
  test::TempDir dir;
  MenuTables tables = test::stock_menu_tables();
  StockRowNames stock = stock_row_names(tables);
  ForeignMergeReport report;

  // Each call merges into the same tables and report, so several calls in one test behave like
  // packs merged in that order.
  void merge(const std::filesystem::path& utoc) { merge_foreign_pack(utoc, stock, tables, report); }
};

TEST(ForeignMerge, RowsThatAreNewAreAddedWithTheirNamesMoved) {
  Merge m;
  MenuTable tracks = pack_tracks({"ForeignOne", "ForeignTwo"});
  // Rows of names the merged tables already have pass over silently: a stock name in another case,
  // a row a stage added, and a numbered name.
  tracks.add_row("DEFAULT", *tracks.clone_template_row("Default"));
  // Pushed straight into the rows with name number 3, bypassing add_row.
  tracks.datatable.rows.push_back(DataTableRow{{tracks.package.intern_name("Numbered"), 3}, {}});
  // Added to the merged table before the merge, so m.stock lacks it; the pack's ss_STAGE, which
  // differs only in case, must still be held back.
  ASSERT_TRUE(m.tables[menu_table::Tracks].add_row("SS_stage", {}));
  tracks.add_row("ss_STAGE", *tracks.clone_template_row("Default"));
  const auto utoc = test::write_foreign_pack(m.dir.path(), "pack", {std::move(tracks), pack_variants({"ForeignVariant"})});

  // Taken before merging so the new rows can be checked as appended after the stock rows.
  const std::size_t stock_rows = m.tables[menu_table::Tracks].datatable.rows.size();
  m.merge(utoc);
  EXPECT_EQ(m.report.warnings, std::vector<std::string>{});
  EXPECT_EQ(m.report.merged_packs, std::vector<std::string>{"pack.utoc"});
  // Three rows: ForeignOne, ForeignTwo and ForeignVariant. DEFAULT, ss_STAGE and the numbered row
  // add nothing.
  EXPECT_EQ(m.report.rows_added, 3u);

  const MenuTable& merged = m.tables[menu_table::Tracks];
  ASSERT_EQ(merged.datatable.rows.size(), stock_rows + 2);
  EXPECT_EQ(name_text(merged, merged.datatable.rows[stock_rows].name), "ForeignOne");
  EXPECT_EQ(name_text(merged, merged.datatable.rows[stock_rows + 1].name), "ForeignTwo");
  const DataTableRow* row = find_row(merged, "ForeignTwo");
  // The pack's location reference reads back by text, so its names were carried into the merged
  // NameMap rather than kept as pack indices.
  EXPECT_EQ(ref_text(merged, find_struct_field(row->fields, 5)), RowRef("TracksLocations", "Loc_ForeignTwo"));
  // Fields 4 and 0 were not touched by pack_tracks and must arrive equal to the template row's.
  EXPECT_EQ(ref_text(merged, find_struct_field(row->fields, 4)), RowRef("Levels", "AlsaceS2Munster"));
  EXPECT_EQ(*find_struct_field(row->fields, 0), *find_struct_field(find_row(merged, "AlsaceS2Munster")->fields, 0));
  EXPECT_TRUE(find_row(m.tables[menu_table::TracksVariants], "ForeignVariant"));
}

// Both packs carry a row named Shared; the pack merged first keeps it.
TEST(ForeignMerge, TheFirstPackOfARowWins) {
  Merge m;
  const auto first = test::write_foreign_pack(m.dir / "a", "A", {pack_tracks({"Shared"})});
  const auto second = test::write_foreign_pack(m.dir / "b", "b", {pack_tracks({"Shared"})});
  m.merge(first);
  m.merge(second);
  // The second pack, whose only row was already present, is not listed as merged and raises no
  // warning.
  EXPECT_EQ(m.report.merged_packs, std::vector<std::string>{"A.utoc"});
  EXPECT_EQ(m.report.rows_added, 1u);
  EXPECT_TRUE(m.report.warnings.empty());
}

// Writes the bytes over any existing file; a failed write goes unreported.
void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A pack whose DT_Tracks package has the given bytes.
std::filesystem::path pack_with_tracks_bytes(const std::filesystem::path& folder, Bytes package_bytes) {
  // A container holding one package at the stock DT_Tracks path and id, so the merge reaches that
  // package and then judges its bytes.
  MergedPackage package;
  package.package_path = std::string(MENU_TABLES[menu_table::Tracks].asset_path);
  package.package_id = MENU_TABLES[menu_table::Tracks].package_id;
  package.package_bytes = std::move(package_bytes);
  return write_merged_container(folder, "broken", {package})->utoc_path;
}

// Each broken pack, chunk or row adds one warning and the merge goes on; the warnings appear in
// the order of the merge calls.
TEST(ForeignMerge, ProblemsBecomeWarnings) {
  Merge m;
  const std::string layout = "unsupported game version or unrecognized stock DataTable layout: ";

  const auto bad_magic = m.dir / "bad" / "magic.utoc";
  std::filesystem::create_directories(bad_magic.parent_path());
  // 200 filler bytes that do not begin with the utoc magic.
  write_bytes(bad_magic, Bytes(200, 0x41));
  m.merge(bad_magic);
  // No such file exists, so opening fails with an I/O error.
  m.merge(m.dir / "missing.utoc");

  const auto no_ucas = test::write_foreign_pack(m.dir / "no_ucas", "noucas", {pack_tracks({"X"}), pack_variants({"Y"})});
  // The utoc still opens, but reading each table's chunk fails, so this pack gives two warnings,
  // one per table.
  std::filesystem::remove(no_ucas.parent_path() / "noucas.ucas");
  m.merge(no_ucas);

  // A container that opens but holds 100 zero bytes where the DT_Tracks package should be; it is
  // rejected at the package tag.
  m.merge(pack_with_tracks_bytes(m.dir / "zen", Bytes(100, 0)));

  MenuTable undecodable = test::stock_menu_table(menu_table::Tracks);
  undecodable.package.export_data = write_datatable_export(undecodable.datatable);
  // A package with a sound header but its DataTable export cut to 30 bytes, which fails the schema
  // check instead.
  undecodable.package.export_data.resize(30);
  m.merge(pack_with_tracks_bytes(m.dir / "schema", *undecodable.package.write()));

  MenuTable out_of_range = pack_tracks({"Good", "Broken"});
  auto& broken_fields = out_of_range.datatable.rows.back().fields;
  // Row Broken gets name index 900, beyond the pack's NameMap. Only that row is skipped, and Good
  // still merges.
  set_struct_field(broken_fields, 8, PV::Struct{{{0, PV::Name{{900, 0}}}, {1, PV::Name{{0, 0}}}}});
  m.merge(test::write_foreign_pack(m.dir / "remap", "remap", {std::move(out_of_range)}));

  // Seven warnings: magic, missing, two for noucas, the Zen package, the schema, and the one remap
  // row.
  ASSERT_EQ(m.report.warnings.size(), 7u);
  EXPECT_EQ(m.report.warnings[0],
            "Skipped foreign pack 'magic.utoc': unable to open IoStore container (" + layout + "invalid utoc magic)");
  EXPECT_TRUE(m.report.warnings[1].starts_with("Skipped foreign pack 'missing.utoc': unable to open IoStore container (I/O error: "))
      << m.report.warnings[1];
  EXPECT_TRUE(m.report.warnings[2].starts_with("Skipped noucas.utoc.DT_Tracks from 'noucas.utoc': failed to read chunk (I/O error: "))
      << m.report.warnings[2];
  EXPECT_TRUE(m.report.warnings[3].starts_with("Skipped noucas.utoc.DT_TracksVariants from 'noucas.utoc': failed to read chunk ("))
      << m.report.warnings[3];
  EXPECT_EQ(m.report.warnings[4],
            "Skipped DT_Tracks from 'broken.utoc': incompatible Zen package (" + layout + "missing PACKAGE_FILE_TAG (got 0x0))");
  EXPECT_TRUE(m.report.warnings[5].starts_with("Skipped DT_Tracks from 'broken.utoc': incompatible DataTable schema (" + layout))
      << m.report.warnings[5];
  EXPECT_EQ(m.report.warnings[6], "Skipped row 'Broken' in DT_Tracks from 'remap.utoc': NameMap remap error (" + layout +
                                      "out-of-bounds FName index 900)");
  // remap.utoc is listed because its Good row came in despite the skipped row.
  EXPECT_EQ(m.report.merged_packs, std::vector<std::string>{"remap.utoc"});
  EXPECT_EQ(m.report.rows_added, 1u);
  EXPECT_TRUE(find_row(m.tables[menu_table::Tracks], "Good"));
  EXPECT_FALSE(find_row(m.tables[menu_table::Tracks], "Broken"));
}

TEST(ForeignMerge, APackWhoseTablesExceedTheContainerBoundIsSkippedUnread) {
  // Four million entries take 88 MB of tables, present in a sparse file.
  Merge m;
  Bytes utoc = UtocFixture{}.build();
  patch_u32_le(utoc, 24, 4'000'000);
  const auto big = m.dir / "big.utoc";
  write_bytes(big, utoc);
  // The header plus 22 bytes per entry comes to 88,000,144 bytes, past the 67,108,864-byte bound
  // named in the expected warning.
  std::filesystem::resize_file(big, kUtocHeaderSize + 22ull * 4'000'000);
  m.merge(big);
  EXPECT_EQ(m.report.warnings,
            std::vector<std::string>{"Skipped foreign pack 'big.utoc': unable to open IoStore container (unsupported "
                                     "game version or unrecognized stock DataTable layout: utoc tables exceed "
                                     "67108864 bytes)"});
  EXPECT_TRUE(m.report.merged_packs.empty());
}

// Replaces byte `at` of every copy of `text` in the file with `byte`.
void patch_every(const std::filesystem::path& file, const std::string& text, std::size_t at, std::uint8_t byte) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto pos = bytes.find(text); pos != std::string::npos; pos = bytes.find(text, pos + 1))
    bytes[pos + at] = static_cast<char>(byte);
  write_bytes(file, Bytes(bytes.begin(), bytes.end()));
}

TEST(ForeignMerge, RowsWithNamesTooLongToWriteAreLeftOutWholly) {
  // A pack's NameMap may hold names the merged NameMap cannot: 200 Latin-1 characters with one
  // beyond ASCII must be written as 200 UTF-16 units, more than an entry holds. The names are
  // written as ASCII and one byte of each is bent in the pack afterwards.
  const std::string long_row = "R" + std::string(199, 'r');
  // Both names are 200 characters. As ASCII each character is one byte, but once byte 100 is bent
  // a name needs 200 UTF-16 units, which is 400 bytes against a 256-byte limit.
  const std::string long_ref = "F" + std::string(199, 'f');
  MenuTable tracks = test::stock_menu_table(menu_table::Tracks);
  const StructFields fields = *tracks.clone_template_row("AlsaceS2Munster");
  // Far has a short row name but a long location reference, so its fields alone make it fail.
  StructFields far = fields;
  set_struct_field(far, 5, PV::Struct{{{0, PV::Name{{tracks.package.intern_name("TracksLocations"), 0}}},
                                       {1, PV::Name{{tracks.package.intern_name(long_ref), 0}}}}});
  ASSERT_TRUE(tracks.add_row("Good", fields));
  ASSERT_TRUE(tracks.add_row(long_row, fields));
  ASSERT_TRUE(tracks.add_row("Far", far));
  Merge m;
  const auto utoc = test::write_foreign_pack(m.dir.path(), "long", {std::move(tracks)});
  const auto ucas = std::filesystem::path(utoc).replace_extension("ucas");
  // The same position, byte 100, is bent in every stored copy of both names in the pack's package
  // bytes.
  patch_every(ucas, long_row, 100, 0xE9);
  patch_every(ucas, long_ref, 100, 0xE9);
  // The warning prints the name in UTF-8, where the bent character takes the two bytes shown.
  const std::string spelled = long_row.substr(0, 100) + "\xC3\xA9" + long_row.substr(101);

  const std::size_t names_before = m.tables[menu_table::Tracks].package.names.size();
  m.merge(utoc);
  const std::string too_long = "unsupported game version or unrecognized stock DataTable layout: wide FName exceeds "
                               "maximum length of 256 bytes (400 UTF-16 bytes)";
  EXPECT_EQ(m.report.warnings,
            (std::vector<std::string>{"Skipped row '" + spelled + "' in DT_Tracks from 'long.utoc': NameMap remap error (" + too_long + ")",
                                      "Skipped row 'Far' in DT_Tracks from 'long.utoc': NameMap remap error (" + too_long + ")"}));
  // Good brings exactly one new name, its own. Its fields copy a stock row, so the names they use
  // are already in the stock NameMap.
  EXPECT_EQ(m.report.rows_added, 1u);
  // Only "Good" came in: nothing of the rows left out was interned, and the table still writes.
  EXPECT_EQ(m.tables[menu_table::Tracks].package.names.size(), names_before + 1);
  // Serializing would fail if a name too long to write had been left in the NameMap.
  auto written = serialize_menu_table(m.tables[menu_table::Tracks]);
  EXPECT_TRUE(written) << written.error().message();
}

TEST(ForeignMerge, ManyRowsWithLongSharedPrefixesMergeByIndex) {
  // Row lookups go through the table's name index. Walking the rows instead compares each new
  // name with every row before it: minutes for these ten thousand, hours for a hundred thousand.
  constexpr int kRows = 10'000;
  // A 200-character common prefix makes each comparison of two row names run long before the names
  // differ.
  const std::string prefix(200, 'p');
  MenuTable tracks = test::stock_menu_table(menu_table::Tracks);
  const StructFields fields = *tracks.clone_template_row("AlsaceS2Munster");
  for (int i = 0; i < kRows; ++i) ASSERT_TRUE(tracks.add_row(prefix + std::to_string(i), fields));
  Merge m;
  m.merge(test::write_foreign_pack(m.dir.path(), "many", {std::move(tracks)}));
  EXPECT_TRUE(m.report.warnings.empty());
  // None of the names is a stock name, so each row comes in.
  EXPECT_EQ(m.report.rows_added, static_cast<std::uint64_t>(kRows));
  EXPECT_TRUE(m.tables[menu_table::Tracks].has_row(prefix + "9999"));
}

TEST(ForeignMerge, RemapWalksEveryNameOfAValue) {
  ZenPackage foreign;
  // The pack's NameMap runs from Pkg at index 0 to Inner at index 5.
  for (const char* name : {"Pkg", "Asset", "Table", "Key", "Value", "Inner"}) foreign.intern_name(name);
  MenuTable table = test::stock_menu_table(menu_table::Levels);
  const auto at = [&](std::string_view name) { return FName{table.package.intern_name(name), 0}; };
  // One name reference of each kind: a soft object path's package and asset, a string table id, a
  // map key, a name in an array value, and a name inside an optional in a set. The Int32 holds no
  // names.
  PV value = PV::Struct{{{0, PV::SoftObjectPath{{0, 0}, {1, 2}, "sub"}},
                         {1, PV::TextStringTable{4, {2, 0}, "k"}},
                         {2, PV::Map{0, {MapEntry{PV::Name{{3, 0}}, PV::Array{{PV::Name{{4, 0}}}}}}}},
                         {3, PV::Set{0, {PV::Optional{Box<PV>(PV::Name{{5, 0}})}}}},
                         {4, PV::Int32{7}}}};
  ASSERT_TRUE(remap_names(value, foreign, table));
  // Only name indices change: the asset name keeps number 2, and the path string, the key text and
  // the Int32 stay as they were.
  const PV expected = PV::Struct{{{0, PV::SoftObjectPath{at("Pkg"), {at("Asset").index, 2}, "sub"}},
                                  {1, PV::TextStringTable{4, at("Table"), "k"}},
                                  {2, PV::Map{0, {MapEntry{PV::Name{at("Key")}, PV::Array{{PV::Name{at("Value")}}}}}}},
                                  {3, PV::Set{0, {PV::Optional{Box<PV>(PV::Name{at("Inner")})}}}},
                                  {4, PV::Int32{7}}}};
  EXPECT_EQ(value, expected);

  // Index 6 is one past the six names, so the call fails as a whole even though index 1 is valid.
  PV out_of_range = PV::Set{0, {PV::Name{{1, 0}}, PV::Name{{6, 0}}}};
  auto failed = remap_names(out_of_range, foreign, table);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), RegistryError::unsupported("out-of-bounds FName index 6"));
}

// A file name is shown as it stands. A name that is not Unicode, a path ending in .. and an empty
// path all fall back to foreign.utoc.
TEST(ForeignMerge, DisplayNames) {
  EXPECT_EQ(foreign_pack_display_name("/mods/Pack.utoc"), "Pack.utoc");
  EXPECT_EQ(foreign_pack_display_name("/mods" / test::non_unicode_name("", ".utoc")), "foreign.utoc");
  EXPECT_EQ(foreign_pack_display_name("/mods/.."), "foreign.utoc");
  EXPECT_EQ(foreign_pack_display_name(""), "foreign.utoc");
}

// Through the whole rebuild: packs merge after the stages in path order, and a broken pack only warns.
TEST(ForeignMerge, RebuildMergesPacksAfterTheStagesInPathOrder) {
  test::TempDir dir;
  test::write_stock_container(dir / "Paks");
  // b.utoc has Shared, OnlyB and SS_st, a name the stage also adds. A.utoc has Shared alone.
  const auto lower = test::write_foreign_pack(dir / "mods", "b", {pack_tracks({"Shared", "SS_st", "OnlyB"})});
  const auto upper = test::write_foreign_pack(dir / "mods", "A", {pack_tracks({"Shared"})});
  const std::filesystem::path broken = dir / "mods" / "c.utoc";
  // Ten zero bytes are not a container, so this file adds one warning and nothing else.
  write_bytes(broken, Bytes(10, 0));
  const std::vector<StageMergeInput> stages = {test::merge_input("r", "st")};
  // The packs are passed out of order. The rebuild merges them by path, A.utoc before b.utoc,
  // after the stage's rows are in. A.utoc brings Shared and b.utoc brings only OnlyB, so two rows
  // are added.
  auto output = rebuild_registry(dir / "Paks", stages, {broken, lower, upper}, dir / "out", "zz");
  ASSERT_TRUE(output) << output.error().message();
  const ForeignMergeReport& report = output->foreign_report;
  EXPECT_EQ(report.merged_packs, (std::vector<std::string>{"A.utoc", "b.utoc"}));
  EXPECT_EQ(report.rows_added, 2u);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_TRUE(report.warnings[0].starts_with("Skipped foreign pack 'c.utoc'")) << report.warnings[0];

  const MenuTables merged = test::read_container_tables(output->utoc_path);
  const MenuTable& tracks = merged[menu_table::Tracks];
  const std::size_t n = tracks.datatable.rows.size();
  // Rows are appended in order: the stage's row first, then Shared from A.utoc, then OnlyB from
  // b.utoc.
  EXPECT_EQ(name_text(tracks, tracks.datatable.rows[n - 3].name), "SS_st");
  EXPECT_EQ(name_text(tracks, tracks.datatable.rows[n - 2].name), "Shared");
  EXPECT_EQ(name_text(tracks, tracks.datatable.rows[n - 1].name), "OnlyB");
  EXPECT_EQ(ref_text(tracks, find_struct_field(find_row(tracks, "SS_st")->fields, 5)), RowRef("TracksLocations", "Loc_r"))
      << "the stage's row stays";
}

}  // namespace
}  // namespace kdx
