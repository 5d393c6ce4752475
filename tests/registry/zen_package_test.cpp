/*
 * Checks ZenPackage parsing, name interning and writing against packages built byte by byte and
 * against real cooked data. assemble_package lays out the summary words, the NameMap with its
 * hashes and big-endian headers, an 8-byte-aligned pad, the header tail, the export data and the
 * trailing tag. It uses the same form write produces, so parsing it must write back identical
 * bytes. Other tests intern names, write, and parse again to check that names, hashes,
 * CookedSerialSize and the summary offsets follow. Refusal tests patch single words of a good
 * package and compare exact error phrases.
 */
#include "registry/zen_package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/cursor.hpp"
#include "base/text.hpp"
#include "registry/iostore.hpp"
#include "registry/name_hash.hpp"
#include "support/testdata.hpp"

namespace kdx {
namespace {

// One NameMap entry as stored: its 2-byte header and its string bytes.
struct StoredName {
  // For narrow entries this is the byte length; for wide entries it is 0x8000 plus the UTF-16 unit
  // count.
  std::uint16_t header;
  Bytes bytes;
  // Goes into the NameMap hash table. Parse-only tests pass 0 here.
  std::uint64_t hash;
};

StoredName narrow(std::string_view latin1, std::uint64_t hash) {
  return {static_cast<std::uint16_t>(latin1.size()), Bytes(latin1.begin(), latin1.end()), hash};
}
// Units are stored little-endian, while assemble_package writes the header word big-endian.
StoredName wide(std::vector<std::uint16_t> units, std::uint64_t hash) {
  Bytes bytes;
  for (auto u : units) push_u16_le(bytes, u);
  return {static_cast<std::uint16_t>(0x8000 | units.size()), bytes, hash};
}

// Assembles a package byte by byte in the form the writer gives: summary, NameMap, pad, a 16-byte
// section before the ExportMap, the 72-byte ExportMap entry, a 24-byte section after it, the
// export data and the tag.
Bytes assemble_package(const std::vector<StoredName>& names, const Bytes& export_data, std::uint32_t cooked_header_size) {
  Bytes name_strings;
  for (const auto& n : names) push_bytes(name_strings, n.bytes);
  // The 16-byte NameMap head holds the count, the string size and the hash version; each name then
  // adds 8 hash bytes and 2 header bytes.
  const std::size_t name_map_size = 16 + 10 * names.size() + name_strings.size();
  // The pad makes tail a multiple of 8. The summary and the two 8-byte words add 76 bytes, which
  // is 4 mod 8, hence the 12. With no names the map is 16 bytes, the pad is 4, and tail is 60 + 16
  // + 8 + 4 + 8 = 96.
  const std::size_t pad = (12 - name_map_size % 8) % 8;
  const std::uint32_t tail = static_cast<std::uint32_t>(60 + name_map_size + 8 + pad + 8);
  const std::uint32_t export_map = tail + 16;
  // The header ends after the 16-byte section, the 72-byte ExportMap entry and the 24-byte
  // section, and the export data starts there.
  const std::uint32_t header_size = export_map + 72 + 24;
  // Word 0 is the versioning flag, 1 the header size, 5 the cooked header size, 6 the tail, and 8
  // and 9 the ExportMap start and end. Words 1 and 7 to 14 are offsets that write shifts when the
  // NameMap grows; words 0, 2, 3 and 4 stay fixed.
  const std::uint32_t words[15] = {0,          header_size,     0x10,          0,           0x80000000,
                                   cooked_header_size, tail,    tail + 8,      export_map,  export_map + 72,
                                   export_map + 72, export_map + 80, export_map + 88, header_size, header_size};
  Bytes out;
  for (auto w : words) push_u32_le(out, w);
  push_u32_le(out, static_cast<std::uint32_t>(names.size()));
  push_u32_le(out, static_cast<std::uint32_t>(name_strings.size()));
  push_u64_le(out, 0xC1640000);
  for (const auto& n : names) push_u64_le(out, n.hash);
  for (const auto& n : names) push_u16_be(out, n.header);
  push_bytes(out, name_strings);
  // The pad length is stored as a u64 ahead of the pad bytes, and a zero u64 follows them.
  push_u64_le(out, pad);
  out.resize(out.size() + pad, 0);
  push_u64_le(out, 0);
  // Guards the pad arithmetic: the bytes written so far must end exactly at the tail offset stored
  // in word 6.
  EXPECT_EQ(out.size(), tail);
  for (int i = 0; i < 16; ++i) push_u8(out, static_cast<std::uint8_t>(0xA0 + i));  // import hashes and map
  push_u64_le(out, 0x1111111111111111ULL);                                           // export entry: offsets
  // CookedSerialSize sits 8 bytes into the entry, which is 24 bytes into the header tail. Parse
  // compares it with the export data length.
  push_u64_le(out, export_data.size());                                               // CookedSerialSize
  for (int i = 0; i < 56; ++i) push_u8(out, static_cast<std::uint8_t>(i));          // rest of the entry
  for (int i = 0; i < 24; ++i) push_u8(out, static_cast<std::uint8_t>(0xC0 + i));  // bundle and dependency data
  push_bytes(out, export_data);
  // Parse refuses a package whose last 4 bytes differ from this tag.
  push_u32_le(out, 0x9E2A83C1);
  return out;
}

const Bytes kExport = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};

// Every hash is the real hash_fname of its name, and every name is either ASCII or stored wide,
// the form write emits, so these names survive a write unchanged. Two ASCII names differ only in
// case, and the wide ones cover a Latin-1 name and a surrogate pair.
std::vector<StoredName> canonical_names() {
  return {narrow("DT_Levels", hash_fname("DT_Levels")), narrow("None", hash_fname("None")),
          narrow("dt_levels", hash_fname("dt_levels")), wide({0xC9, 0x74, 0xE9}, hash_fname("\xC3\x89t\xC3\xA9")),
          wide({0xD83D, 0xDE00}, hash_fname("\xF0\x9F\x98\x80"))};
}

// The two added names carry hash 0 and still parse, so parse accepts stored hashes without
// comparing them. The narrow byte E9 decodes as Latin-1 to UTF-8 é, and the unpaired surrogate
// DC00 becomes U+FFFD.
TEST(ZenPackage, ParsesHandAssembledPackage) {
  std::vector<StoredName> names = canonical_names();
  names.push_back(narrow("Caf\xE9", 0));           // ISO-8859-1 byte
  names.push_back(wide({0xDC00, 0x41}, 0));        // unpaired surrogate
  const Bytes bytes = assemble_package(names, kExport, 999);
  auto package = ZenPackage::parse(bytes);
  ASSERT_TRUE(package) << package.error().message();
  EXPECT_EQ(package->names, (std::vector<std::string>{"DT_Levels", "None", "dt_levels", "\xC3\x89t\xC3\xA9",
                                                      "\xF0\x9F\x98\x80", "Caf\xC3\xA9", "\xEF\xBF\xBD" "A"}));
  EXPECT_EQ(package->parsed_name_count, 7u);
  EXPECT_EQ(package->name_lookup.at("dt_levels"), 0u);  // the first of two names that fold alike
  EXPECT_EQ(package->export_data, kExport);
  EXPECT_EQ(package->summary[5], 999u);
  // The header tail runs from the tail offset to the header end and begins with the first 0xA0
  // byte.
  EXPECT_EQ(package->header_tail.size(), 16u + 72 + 24);
  EXPECT_EQ(package->header_tail[0], 0xA0);
}

// A package already in the writer's form is written back byte for byte.
TEST(ZenPackage, WritesHandAssembledPackageBackUnchanged) {
  const Bytes bytes = assemble_package(canonical_names(), kExport, 1234);
  auto package = ZenPackage::parse(bytes);
  ASSERT_TRUE(package) << package.error().message();
  EXPECT_EQ(*package->write(), bytes);
}

// DT_LEVELS matches index 0 through ASCII case folding. The two new names take indices 5 and 6,
// and the lower-case spelling of the second then finds 6.
TEST(ZenPackage, InternedNamesAreHashedAndOffsetsRelocated) {
  const Bytes bytes = assemble_package(canonical_names(), kExport, 1234);
  ZenPackage package = *ZenPackage::parse(bytes);
  EXPECT_EQ(package.intern_name("DT_LEVELS"), 0u);
  EXPECT_EQ(package.intern_name("\xC3\xA9t\xC3\xA9"), 5u);  // only A-Z fold: É and é are different keys
  EXPECT_EQ(package.intern_name("Rally_Alsace_Long_Row_Name"), 6u);
  EXPECT_EQ(package.intern_name("rally_alsace_long_row_name"), 6u);
  package.export_data = Bytes(300, 0x5A);

  const Bytes written = *package.write();
  auto again = ZenPackage::parse(written);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->names, package.names);
  EXPECT_EQ(again->export_data, package.export_data);
  // The header tail is the same bytes apart from the patched CookedSerialSize.
  Bytes expected_tail = package.header_tail;
  // Offset 24 of the tail is the entry's CookedSerialSize, which write sets to the new 300-byte
  // length. Copying those 8 bytes over leaves every other tail byte to compare.
  EXPECT_EQ(*Cursor(again->header_tail, 24).u64_le(), 300u);
  std::copy_n(again->header_tail.begin() + 24, 8, expected_tail.begin() + 24);
  EXPECT_EQ(again->header_tail, expected_tail);

  // The NameMap grew, so every offset after it moves by the same delta, and the new tail stays
  // 8-byte aligned.
  const std::uint32_t delta = again->summary[6] - package.summary[6];
  EXPECT_EQ(again->summary[6] % 8, 0u);
  EXPECT_EQ(again->summary[1], package.summary[1] + delta);
  for (int w = 7; w < 15; ++w) EXPECT_EQ(again->summary[w], package.summary[w] + delta) << w;
  for (int w : {0, 2, 3, 4}) EXPECT_EQ(again->summary[w], package.summary[w]) << w;
  // The wide name adds 2 * 3 + 10 = 16, and the 26-character name adds 26 + 9 = 35, so the
  // expected value is 1285.
  EXPECT_EQ(again->summary[5], 1234u + (2 * 3 + 10) + (26 + 9));  // one wide name of 3 units, one ASCII name

  // Hashes start at 76, after the 60-byte summary and the 16-byte NameMap head, at 8 bytes per
  // name.
  for (std::size_t i = 0; i < package.names.size(); ++i)
    EXPECT_EQ(*Cursor(written, 76 + 8 * i).u64_le(), hash_fname(package.names[i])) << package.names[i];
}

// With one name, the hash is at 76 and its header at 76 + 8 = 84. 0x8004 marks a wide entry of 4
// units for Café, and the stored hash becomes that of the UTF-8 spelling. Empty export data
// survives the round trip.
TEST(ZenPackage, NonAsciiNarrowNameIsWrittenWide) {
  const Bytes bytes = assemble_package({narrow("Caf\xE9", 0)}, {}, 0);
  ZenPackage package = *ZenPackage::parse(bytes);
  const Bytes written = *package.write();
  EXPECT_EQ(*Cursor(written, 76).u64_le(), hash_fname("Caf\xC3\xA9"));
  EXPECT_EQ(*Cursor(written, 84).u16_be(), 0x8004);
  EXPECT_EQ(ZenPackage::parse(written)->names[0], "Caf\xC3\xA9");
  EXPECT_TRUE(ZenPackage::parse(written)->export_data.empty());
}

// The 256-byte limit is checked on the UTF-8 form first and, for names written wide, on the UTF-16
// form. 128 é are 256 bytes in both forms; 129 é fail the UTF-8 check at 258. 128 a plus é is only
// 130 UTF-8 bytes but becomes 129 units, or 258 UTF-16 bytes. The refusal comes from write, not
// intern_name.
TEST(ZenPackage, NameLengthLimits) {
  auto write_with = [](std::string name) {
    ZenPackage package = *ZenPackage::parse(assemble_package({}, {}, 0));
    package.intern_name(name);
    return package.write();
  };
  std::string e_acute;
  for (int i = 0; i < 128; ++i) e_acute += "\xC3\xA9";
  EXPECT_TRUE(write_with(std::string(256, 'a')));
  EXPECT_TRUE(write_with(e_acute));
  struct Case {
    std::string name;
    const char* text;
  };
  const Case cases[] = {
      {std::string(257, 'a'), "FName exceeds maximum length of 256 bytes (257 bytes)"},
      {e_acute + "\xC3\xA9", "FName exceeds maximum length of 256 bytes (258 bytes)"},
      {std::string(128, 'a') + "\xC3\xA9", "wide FName exceeds maximum length of 256 bytes (258 UTF-16 bytes)"},
  };
  for (const Case& c : cases) {
    auto result = write_with(c.name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RegistryError::invalid_menu_card(c.text));
  }
}

// Broken packages, each refused with its phrase.
TEST(ZenPackage, RefusesBrokenPackages) {
  // The narrow Name and one wide unit give a 42-byte NameMap, a 2-byte pad and tail 120. patched
  // overwrites one little-endian u32 in a copy.
  const Bytes good = assemble_package({narrow("Name", 0), wide({0x41}, 0)}, kExport, 0);
  auto patched = [&](std::size_t offset, std::uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  const std::uint32_t header_size = *Cursor(good, 4).u32_le();
  const std::uint32_t tail = *Cursor(good, 24).u32_le();
  const std::uint32_t export_map = *Cursor(good, 32).u32_le();
  // Moves the ExportMap start and keeps its end 72 bytes later, so only the entry's placement is
  // wrong.
  auto export_entry_at = [&](std::uint32_t offset) {
    Bytes b = patched(32, offset);
    patch_u32_le(b, 36, offset + 72);
    return b;
  };
  // 80 zero bytes ending in the tag pass the length test, with both ExportMap words 0.
  Bytes zeros80(80, 0);
  patch_u32_le(zeros80, 76, 0x9E2A83C1);
  Bytes no_tag = good;
  no_tag.back() = 0x12;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* phrase;
  };
  // The two hashes and headers end at 96, the narrow Name bytes at 100 and the wide unit at 102,
  // so a tail of 99 cuts the narrow entry and 101 cuts the wide one. The tag error reports the
  // last 4 bytes read little-endian, which give 0x122a83c1 once the final byte is 0x12.
  const Case cases[] = {
      {"79 bytes", Bytes(zeros80.begin() + 1, zeros80.end()), "Zen package shorter than 80 bytes"},
      {"80 bytes pass the length test", zeros80, "expected single 72-byte ExportMap entry, got 0 bytes"},
      {"no tag", no_tag, "missing PACKAGE_FILE_TAG (got 0x122a83c1)"},
      {"versioning info", patched(0, 3), "unexpected bHasVersioningInfo=3"},
      {"header beyond the tag", patched(4, static_cast<std::uint32_t>(good.size() - 3)), "invalid Zen package summary offsets"},
      {"tail after header", patched(24, header_size + 1), "invalid Zen package summary offsets"},
      {"export map before tail", patched(32, tail - 1), "invalid Zen package summary offsets"},
      {"export map end before start", patched(36, export_map - 1), "expected single 72-byte ExportMap entry, got 0 bytes"},
      {"export map end equal to start", patched(36, export_map), "expected single 72-byte ExportMap entry, got 0 bytes"},
      {"two export entries", patched(36, export_map + 144), "expected single 72-byte ExportMap entry, got 144 bytes"},
      {"hash version", patched(68, 0xC1640001), "unexpected NameMap hash_version 0xc1640001"},
      {"name count beyond the tail", patched(60, 1000), "truncated NameMap"},
      {"narrow entry beyond the tail", patched(24, 76 + 20 + 3), "truncated narrow NameMap entry"},
      {"wide entry beyond the tail", patched(24, 76 + 20 + 5), "truncated wide NameMap entry"},
      {"serial size", patched(export_map + 8, 4), "ExportMap CookedSerialSize (4) != export_data len (5)"},
      {"export entry past the header", export_entry_at(header_size - 10), "ExportMap entry lies outside the package header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = ZenPackage::parse(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RegistryError::unsupported(c.phrase));
  }
}

// A real cooked package of another engine release, with nine exports, is refused cleanly.
TEST(ZenPackage, RefusesRealMultiExportPackage) {
  // The 648 bytes are nine 72-byte entries, refused like the 0- and 144-byte cases above.
  KDX_REQUIRE_TESTDATA("ue/retoc_tests/UE5.4/BP_Table_Lamp.uzenasset");
  std::ifstream file(test::testdata_dir() / "ue/retoc_tests/UE5.4/BP_Table_Lamp.uzenasset", std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto result = ZenPackage::parse(bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RegistryError::unsupported("expected single 72-byte ExportMap entry, got 648 bytes"));
}

}  // namespace
}  // namespace kdx

namespace kdx {
namespace {

// Cooked DataTable packages of a real engine build (5.8) parse, and write back byte for byte.
TEST(ZenPackageRealData, DataTablePackagesWriteBackUnchanged) {
  // Each package's ExportBundleData chunk is found by its package ID and must write back exactly.
  // After one 11-character name is interned, the re-parse must keep the names and export data,
  // summary[5] must grow by 11 + 9, and the new hash must sit at 76 + 8 times its index.
  constexpr const char* kContainer =
      "ue/CUE4Parse_UE5_8/IoStore/Unversioned/Uncompressed/CUE4ParseFixtures-Minimal-Uncompressed-Windows.utoc";
  KDX_REQUIRE_TESTDATA(kContainer);
  auto container = IoStoreContainer::open(test::testdata_dir() / kContainer);
  ASSERT_TRUE(container) << container.error().message();
  for (const char* name : {"/Game/Fixtures/DataTables/DT_AllProperties", "/Game/Fixtures/DataTables/DT_Overrides"}) {
    SCOPED_TRACE(name);
    auto bytes = container->read_chunk(ChunkId::make(compute_package_id(name), ChunkType::ExportBundleData));
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto package = ZenPackage::parse(*bytes);
    ASSERT_TRUE(package) << package.error().message();
    EXPECT_EQ(*package->write(), *bytes);

    const std::uint32_t added = package->intern_name("KdxAddedRow");
    auto again = ZenPackage::parse(*package->write());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->names, package->names);
    EXPECT_EQ(again->export_data, package->export_data);
    EXPECT_EQ(again->summary[5], package->summary[5] + 11 + 9);
    const Bytes rewritten = *again->write();
    EXPECT_EQ(*Cursor(rewritten, 76 + 8 * added).u64_le(), hash_fname("KdxAddedRow"));
  }
}

}  // namespace
}  // namespace kdx
