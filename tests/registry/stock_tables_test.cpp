/*
 * Tests for reading the nine menu DataTables from a stock container. They cover finding the
 * container among the .utoc files in a folder, decoding each table and writing it back to
 * identical bytes, reporting load failures, and the MenuTable helpers for case-folded lookup, deep
 * template copies and appending rows. test::write_stock_container builds containers from
 * test::stock_tables(). Its output is also compared with hand-assembled bytes, so the encoder and
 * decoder are not checked only against each other.
 */
#include "registry/stock_tables.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/hex.hpp"
#include "registry/name_hash.hpp"
#include "registry/unversioned.hpp"
#include "support/stock_container.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

struct LoadedStock {
  IoStoreContainer container;
  PackageImportMap imports;
};

// Opens the container and reads the import map from its header. Both results are dereferenced, so
// the container must open and its header must read.
LoadedStock open_stock(const std::filesystem::path& utoc) {
  auto container = IoStoreContainer::open(utoc);
  EXPECT_TRUE(container) << container.error().message();
  auto imports = container->read_container_header();
  EXPECT_TRUE(imports) << imports.error().message();
  return {*container, *imports};
}

// Copies one table from a fixture built once per process and points spec at the static MENU_TABLES
// entry. Each test thereby gets its own table to modify without opening a container.
MenuTable load(std::size_t index) {
  static const test::StockTables tables = test::stock_tables();
  MenuTable table;
  table.package = tables[index].package;
  table.datatable = tables[index].datatable;
  table.spec = &MENU_TABLES[index];
  return table;
}

// Searches the package name table in order. A missing name fails the test and returns 0.
std::uint32_t name_index(const ZenPackage& package, std::string_view name) {
  for (std::uint32_t i = 0; i < package.names.size(); ++i)
    if (package.names[i] == name) return i;
  ADD_FAILURE() << "no name " << name;
  return 0;
}

// For every table, the decoded rows and imports must equal the fixture's. Both the DataTable
// export and the whole package must then re-encode to exactly the bytes read from the container.
TEST(StockContainer, EveryTableDecodesAndReencodesByteForByte) {
  test::TempDir dir;
  const auto utoc = test::write_stock_container(dir.path());
  ASSERT_EQ(*find_stock_container(dir.path()), utoc);
  LoadedStock stock = open_stock(utoc);
  const test::StockTables expected = test::stock_tables();
  for (std::size_t i = 0; i < kMenuTableCount; ++i) {
    SCOPED_TRACE(std::string(MENU_TABLES[i].name));
    auto table = load_stock_table(stock.container, stock.imports, i);
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_EQ(table->spec, &MENU_TABLES[i]);
    EXPECT_EQ(table->datatable, expected[i].datatable);
    EXPECT_EQ(table->imported_package_ids, expected[i].imported_package_ids);
    const Bytes chunk = *stock.container.read_chunk(menu_table_chunk_id(MENU_TABLES[i]));
    EXPECT_EQ(write_datatable_export(table->datatable), table->package.export_data);
    EXPECT_EQ(*table->package.write(), chunk);
  }
  // Levels imports no package and TracksVariants imports two, so both the empty and the non-empty
  // import paths are covered.
  EXPECT_TRUE(expected[menu_table::Levels].imported_package_ids.empty());
  EXPECT_EQ(expected[menu_table::TracksVariants].imported_package_ids.size(), 2u);
}

// The builder's output against bytes put together by hand, so a fault shared by the encoder and
// the decoder cannot hide.
TEST(StockContainer, MatchesHandAssembledBytes) {
  const test::StockTables tables = test::stock_tables();
  const ZenPackage& levels = tables[menu_table::Levels].package;
  // An FName is written as its name-table index followed by its number, each a little-endian u32.
  // Every row here uses number 0.
  auto fname = [](std::uint32_t index) {
    Bytes b;
    push_u32_le(b, index);
    push_u32_le(b, 0);
    return b;
  };
  Bytes expected = *from_hex("0003fbffffff00000000" "05000000");  // prefix, five rows
  const std::pair<std::string, std::string> rows[] = {{"Default", "/Game/Maps/Default/L_Default"},
                                                      {"AlsaceS2Munster", "/Game/Maps/Alsace/AlsaceS2Munster/L_AlsaceS2Munster"},
                                                      {"WalesS4HafrenSouth", "/Game/Maps/Wales/WalesS4HafrenSouth/L_WalesS4HafrenSouth"},
                                                      {"SwedenS1Vargasen", "/Game/Maps/Sweden/SwedenS1Vargasen/L_SwedenS1Vargasen"},
                                                      {"GreeceS1Kalyvia", "/Game/Maps/Greece/GreeceS1Kalyvia/L_GreeceS1Kalyvia"}};
  for (const auto& [track, package] : rows) {
    // The asset name is the track name prefixed with 'L_', the same as the last segment of the
    // package path.
    const std::string asset = "L_" + track;
    push_bytes(expected, fname(name_index(levels, track)));
    push_bytes(expected, *from_hex("0003"));  // one present property from index 0, last fragment
    push_bytes(expected, fname(name_index(levels, package)));
    push_bytes(expected, fname(name_index(levels, asset)));
    push_bytes(expected, *from_hex("00000000"));  // empty sub-path
  }
  // The bytes are compared as hex so a mismatch prints readable bytes. Decoding the hand-made
  // bytes must then give back the same rows.
  EXPECT_EQ(to_hex(write_datatable_export(tables[menu_table::Levels].datatable)), to_hex(expected));
  auto decoded = read_datatable_export(expected, MENU_TABLES[menu_table::Levels].schema);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, tables[menu_table::Levels].datatable);

  // A DT_Tracks row whose first present property is 4: runs {4,5} and {10}, each skip counted
  // from the index after the previous run (0 before the first).
  const ZenPackage& tracks = tables[menu_table::Tracks].package;
  const DataTableRow& hidden = tables[menu_table::Tracks].datatable.rows.back();
  ASSERT_EQ(tracks.names[hidden.name.index], "TestTrack_Hidden");
  Bytes row = *from_hex("0404" "0403");
  for (auto [sub_table, target] : {std::pair{"Levels", "Default"}, std::pair{"TracksLocations", "Alsace"}}) {
    push_bytes(row, *from_hex("0005"));  // a name pair: two present fields from index 0
    push_bytes(row, fname(name_index(tracks, sub_table)));
    push_bytes(row, fname(name_index(tracks, target)));
  }
  push_bytes(row, *from_hex("00000000"));  // FixedWeatherOptions: null
  Bytes encoded;
  write_unversioned_struct(encoded, hidden.fields);
  EXPECT_EQ(to_hex(encoded), to_hex(row));
  // Decoding with the Tracks schema must rebuild the same fields from the hand-made bytes,
  // including the skipped properties.
  ByteCursor cursor(row);
  auto fields = read_unversioned_struct(cursor, MENU_TABLES[menu_table::Tracks].schema);
  ASSERT_TRUE(fields) << fields.error().message();
  EXPECT_EQ(*fields, hidden.fields);
}

// Writes the raw bytes to path, replacing any existing file.
void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// find_stock_container prefers pakchunk1 when it holds all the tables. Otherwise it takes the
// first qualifying .utoc in byte-wise name order, where '-' sorts before digits and upper case
// before lower case. The extension matches in any case. A file that is not a valid container, or
// that lacks a table, is passed over, and a name ending in .utoc.bak is no candidate.
TEST(FindStockContainer, PrefersPakchunk1ThenFirstQualifyingInByteOrder) {
  const test::StockTables tables = test::stock_tables();
  // Options for a container without the LoadingScreen table, which therefore cannot qualify.
  auto missing_table = [] {
    test::StockContainerOptions o;
    o.tables.reset(menu_table::LoadingScreen);
    return o;
  };
  auto named = [](std::string base, test::StockContainerOptions o = {}) {
    o.base_name = std::move(base);
    return o;
  };
  struct Case {
    const char* what;
    std::vector<test::StockContainerOptions> containers;
    std::vector<std::string> other_files;
    std::vector<std::pair<std::string, std::string>> renames;
    const char* expected;  // file name, or nullptr for none
  };
  const Case cases[] = {
      {"pakchunk1 lacks a table: the first qualifying in sorted order",
       {named("pakchunk2-Windows"), named("pakchunk1-Windows", missing_table()), named("pakchunk0-Windows")}, {}, {},
       "pakchunk0-Windows.utoc"},
      {"pakchunk1 qualifies: it wins over earlier names",
       {named("pakchunk0-Windows"), named("pakchunk1-Windows")}, {}, {}, "pakchunk1-Windows.utoc"},
      {"a hyphen sorts before a digit",
       {named("pakchunk10-Windows"), named("pakchunk1-Extra")}, {}, {}, "pakchunk1-Extra.utoc"},
      {"upper case sorts before lower case", {named("pakchunk7"), named("Pakchunk9")}, {}, {}, "Pakchunk9.utoc"},
      {"an upper-case extension is a candidate", {named("pakchunk9-Windows")}, {},
       {{"pakchunk9-Windows.utoc", "pakchunk9-Windows.UTOC"}}, "pakchunk9-Windows.UTOC"},
      {"a broken pakchunk1 and a .bak are passed over",
       {named("pakchunk0-Windows"), named("pakchunk3-Windows")}, {"pakchunk1-Windows.utoc"},
       {{"pakchunk0-Windows.utoc", "pakchunk0-Windows.utoc.bak"}}, "pakchunk3-Windows.utoc"},
      {"nothing qualifies", {named("pakchunk1-Windows", missing_table())}, {"pakchunk2-Windows.utoc"}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    for (const auto& options : c.containers) test::write_stock_container(dir.path(), tables, options);
    // These extra files carry .utoc names but hold only 200 bytes of 0x2D, so they are not valid
    // containers.
    for (const auto& name : c.other_files) write_bytes(dir / name, Bytes(200, 0x2D));
    // Through a third name: wine keeps a file's name when a rename changes only its letter case.
    for (const auto& [from, to] : c.renames) {
      std::filesystem::rename(dir / from, dir / "renaming");
      std::filesystem::rename(dir / "renaming", dir / to);
    }
    auto found = find_stock_container(dir.path());
    if (c.expected) {
      ASSERT_TRUE(found) << found.error().message();
      EXPECT_EQ(found->filename(), c.expected);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(), RegistryError::unsupported("could not find stock pakchunk containing all 9 menu DataTables in " +
                                                          dir.path().string()));
    }
  }
  // A folder that does not exist gives the same not-found error, naming the path, as a folder with
  // no qualifying container.
  const std::filesystem::path absent = test::TempDir().path() / "missing";
  EXPECT_EQ(find_stock_container(absent).error(),
            RegistryError::unsupported("could not find stock pakchunk containing all 9 menu DataTables in " + absent.string()));
}

TEST(FindStockContainer, UtocExtensionTest) {
  // Only ASCII letters fold, so 'uToC' matches but a non-ASCII byte in place of 'u' does not. Some
  // name must come before '.utoc', so '..utoc' matches and a bare '.utoc' does not, and nothing
  // may follow the extension.
  const std::pair<const char*, bool> cases[] = {
      {"a.utoc", true},   {"a.UTOC", true},         {"a.uToC", true},   {"dir.x/b.utoc", true}, {"..utoc", true},
      {"a.utoc2", false}, {"a.utoc.bak", false},    {".utoc", false},   {"utoc", false},        {"a.ut", false},
      {"a.\xFFtoc", false}, {"a.\xC3\xBAtoc", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(has_utoc_extension(path), expected) << path;
}

TEST(LoadStockTable, ReportsTheFirstFailureUnchanged) {
  test::TempDir dir;
  test::StockTables tables = test::stock_tables();
  // DT_Tracks gains weather options; DT_TracksTextures is left out of the container.
  set_struct_field(tables[menu_table::Tracks].datatable.rows[1].fields, 10, PV::Optional{Box<PV>(PV::Bool{true})});
  test::StockContainerOptions options;
  options.tables.reset(menu_table::TracksTextures);
  LoadedStock stock = open_stock(test::write_stock_container(dir.path(), tables, options));

  // Each error is compared whole, so load_stock_table must pass on the first failure exactly as
  // raised. The missing table is reported with its chunk id in hex.
  auto tracks = load_stock_table(stock.container, stock.imports, menu_table::Tracks);
  ASSERT_FALSE(tracks);
  EXPECT_EQ(tracks.error(), RegistryError::unsupported("FixedWeatherOptions became non-null in this game build"));
  auto textures = load_stock_table(stock.container, stock.imports, menu_table::TracksTextures);
  ASSERT_FALSE(textures);
  EXPECT_EQ(textures.error(), RegistryError::unsupported("missing expected chunk " +
                                                         menu_table_chunk_id(MENU_TABLES[menu_table::TracksTextures]).hex()));

  // A table without an entry in the container header imports nothing.
  auto variants = load_stock_table(stock.container, PackageImportMap{}, menu_table::TracksVariants);
  ASSERT_TRUE(variants) << variants.error().message();
  EXPECT_TRUE(variants->imported_package_ids.empty());
}

// Row lookups ignore ASCII letter case but need the whole name, so a trailing blank or a prefix
// misses. On a miss, clone_template_row reports the name exactly as given, trailing blank
// included.
TEST(MenuTableRows, LookupsFoldOnlyAsciiLetters) {
  MenuTable table = load(menu_table::LoadingScreen);
  EXPECT_TRUE(table.has_row("default"));
  EXPECT_TRUE(table.has_row("MUNSTER"));
  EXPECT_FALSE(table.has_row("Default "));
  EXPECT_FALSE(table.has_row("Munste"));
  auto copy = table.clone_template_row("default");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, table.datatable.rows[0].fields);
  auto missing = table.clone_template_row("Default ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), RegistryError::template_row_not_found("Default ", "DT_LoadingScreen"));
  EXPECT_EQ(missing.error().message(), "template row 'Default ' not found in stock table 'DT_LoadingScreen'");
}

// Shrinking the days array and renaming an event inside the copy leaves the stock row unchanged,
// so clone_template_row copies nested arrays and structs instead of sharing them.
TEST(MenuTableRows, TemplateCopiesAreDeep) {
  MenuTable table = load(menu_table::RallyWeekendCalendarPreset);
  const StructFields stock = table.datatable.rows[2].fields;  // AlsaceWeekendLong
  StructFields copy = *table.clone_template_row("AlsaceWeekendLong");
  auto& days = copy[2].value.as<PV::Array>()->elements;
  auto& events = days[0].as<PV::Struct>()->fields[1].value.as<PV::Array>()->elements;
  set_struct_field(events[0].as<PV::Struct>()->fields, 1, PV::Name{{0, 0}});
  days.pop_back();
  EXPECT_EQ(table.datatable.rows[2].fields, stock);
  EXPECT_NE(copy, stock);
}

// A duplicate, found here by folding 'ALSACE' to the stock row's case, leaves both the rows and
// the name table untouched. A new row appends its name to the name table and gets FName {new
// index, 0}. Adding 'corsica' after that fails as a duplicate.
TEST(MenuTableRows, AddRowRefusesDuplicatesAndAppends) {
  MenuTable table = load(menu_table::TracksLocations);
  const auto rows_before = table.datatable.rows;
  const auto names_before = table.package.names;
  auto duplicate = table.add_row("ALSACE", {});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), RegistryError::duplicate_row("ALSACE", "DT_TracksLocations"));
  EXPECT_EQ(duplicate.error().message(), "duplicate row 'ALSACE' in table 'DT_TracksLocations'");
  EXPECT_EQ(table.datatable.rows, rows_before);
  EXPECT_EQ(table.package.names, names_before);

  const StructFields fields = {{0, PV::Zero{}}};
  ASSERT_TRUE(table.add_row("Corsica", fields));
  EXPECT_EQ(table.datatable.rows.size(), rows_before.size() + 1);
  EXPECT_EQ(table.datatable.rows.back(), (DataTableRow{{static_cast<std::uint32_t>(names_before.size()), 0}, fields}));
  EXPECT_EQ(table.package.names.back(), "Corsica");
  EXPECT_FALSE(table.add_row("corsica", {}));
}

// A row whose FName has a non-zero number, or whose index lies past the name table, cannot be
// found. 'WalesS4HafrenSouth' can therefore be added again, and the new row reuses the existing
// name entry. lowercase_name_at returns nothing for both kinds of row.
TEST(MenuTableRows, NumberedAndOutOfRangeNamesAreInvisible) {
  MenuTable table = load(menu_table::Levels);
  const std::uint32_t wales = table.datatable.rows[2].name.index;
  ASSERT_EQ(table.package.names[wales], "WalesS4HafrenSouth");
  table.datatable.rows[2].name.number = 3;
  table.datatable.rows[3].name.index = 5000;
  EXPECT_FALSE(table.has_row("WalesS4HafrenSouth"));
  EXPECT_FALSE(table.clone_template_row("WalesS4HafrenSouth"));
  ASSERT_TRUE(table.add_row("WalesS4HafrenSouth", {}));
  EXPECT_EQ(table.datatable.rows.back().name, (FName{wales, 0}));  // the existing name is reused

  EXPECT_EQ(lowercase_name_at(table.package, table.datatable.rows[2].name), std::nullopt);
  EXPECT_EQ(lowercase_name_at(table.package, table.datatable.rows[3].name), std::nullopt);
  EXPECT_EQ(lowercase_name_at(table.package, FName{wales, 0}), "waless4hafrensouth");
  // Only ASCII letters are lowercased, so the two-byte 'É' stays as it is while the rest of the
  // name folds.
  const FName etape{table.package.intern_name("\xC3\x89TAPE_Alsace"), 0};
  EXPECT_EQ(lowercase_name_at(table.package, etape), "\xC3\x89tape_alsace");
}

// Every table's chunk id must carry its package id and chunk type 1, with bytes 8 to 10 all zero.
TEST(MenuTableRows, PackageIdsAreMenuTableChunks) {
  for (const MenuTableSpec& spec : MENU_TABLES) {
    const ChunkId id = menu_table_chunk_id(spec);
    EXPECT_EQ(id.id(), spec.package_id);
    EXPECT_EQ(id.type(), 1);
    EXPECT_EQ(id.bytes[8] | id.bytes[9] | id.bytes[10], 0);
  }
}

}  // namespace
}  // namespace kdx
