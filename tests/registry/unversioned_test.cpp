/*
 * Checks the unversioned property codec from both sides: struct headers with their zero masks,
 * single property values, whole DataTable exports and the StructFields helpers. Most tests pair
 * hand-written hex with decoded values. The writer must reproduce the hex exactly, and the reader
 * must rebuild the value while consuming every byte. Refusal tests feed damaged exports to
 * read_datatable_export and compare the exact unsupported-layout phrase, so any change to an error
 * text or offset in the reader shows up here. The last tests guard the nesting depth bound and
 * deep copying of boxed values.
 */
#include "registry/unversioned.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/hex.hpp"
#include "registry/menu_tables.hpp"

namespace kdx {
namespace {

using PV = PropertyValue;

// Every table entry is known-good hex, so the result of from_hex is dereferenced without a check;
// each hex string in the tables must therefore be valid.
Bytes hex(std::string_view text) { return *from_hex(text); }

// Leaf schemas shared by the tables below. In the arrays, a field's position is its property
// index, and the array length is the schema length that indices are checked against.
constexpr PropertySchema kBool = schema_of(PropertyKind::Bool);
constexpr PropertySchema kFloat = schema_of(PropertyKind::Float);
constexpr PropertySchema kName = schema_of(PropertyKind::Name);
constexpr PropertySchema kText = schema_of(PropertyKind::Text);
constexpr PropertySchema kByte = schema_of(PropertyKind::Byte);
constexpr PropertySchema kInt32 = schema_of(PropertyKind::Int32);
constexpr PropertySchema kInt64 = schema_of(PropertyKind::Int64);
constexpr PropertySchema kDouble2 = schema_of(PropertyKind::Double2);
constexpr PropertySchema kPath = schema_of(PropertyKind::SoftObjectPath);
constexpr PropertySchema kThreeFloats[] = {kFloat, kFloat, kFloat};
constexpr PropertySchema kFloatFloatBoolBool[] = {kFloat, kFloat, kBool, kBool};

// Beyond decoding, this requires the header and values to use up the whole buffer, so trailing
// bytes the reader left unread count as a failure. On a decode error it records the failure and
// returns an empty field list, so the loop goes on with the next case.
StructFields read_struct(const Bytes& bytes, std::span<const PropertySchema> schema) {
  ByteCursor cursor(bytes);
  auto fields = read_unversioned_struct(cursor, schema);
  EXPECT_TRUE(fields) << fields.error().message();
  EXPECT_EQ(cursor.remaining(), 0u);
  return fields ? *fields : StructFields{};
}

Bytes write_struct(const StructFields& fields) {
  Bytes out;
  write_unversioned_struct(out, fields);
  return out;
}

// Hand-assembled struct encodings: the encoder must produce exactly these bytes and the decoder
// must read them back, so a fault shared by both cannot hide.
TEST(UnversionedStruct, HandAssembledHeadersRoundTrip) {
  struct Case {
    const char* what;
    std::span<const PropertySchema> schema;
    const char* bytes;
    StructFields fields;
  };
  // Fields are listed in ascending index order. Zero marks a slot that the header names but whose
  // zero-mask bit is set, and it has no value bytes. In the last case the mask byte 01 covers the
  // single slot of the second run, index 2, while the float 00002040 belongs to index 0.
  const Case cases[] = {
      {"no fields", kThreeFloats, "0001", {}},
      {"first present property is not property 0: the skip counts from index 0", kThreeFloats,
       "0203" "0000803f", {{2, PV::Float{0x3F800000}}}},
      {"two runs, the first zero-masked", kFloatFloatBoolBool,
       // run [0,1]: count 2, has_zeroes; run [3]: skip 1, count 1, last; mask bit 0 set
       "8004" "0103" "01" "0000c03f" "01",
       {{0, PV::Zero{}}, {1, PV::Float{0x3FC00000}}, {3, PV::Bool{true}}}},
      {"second run zero-masked only", kFloatFloatBoolBool,
       "0002" "8103" "01" "00002040",
       {{0, PV::Float{0x40200000}}, {2, PV::Zero{}}}},
  };
  // write_unversioned_struct takes no schema and works from the values alone. Reading the same hex
  // back needs the schema to size each value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_hex(write_struct(c.fields)), c.bytes);
    EXPECT_EQ(read_struct(hex(c.bytes), c.schema), c.fields);
  }
}

// The zero mask grows in widths of 1, 2, 4 and 8 bytes rather than byte by byte: 9 zero slots
// already need 2 bytes, and 17 need 4. With every field Zero there are no value bytes, so the
// whole encoding is one 2-byte header fragment plus the mask.
TEST(UnversionedStruct, ZeroMaskSizeFollowsSlotCount) {
  std::vector<PropertySchema> schema(40, kBool);
  struct Case {
    std::size_t zero_slots;
    std::size_t mask_bytes;
  };
  for (const Case c : {Case{8, 1}, Case{9, 2}, Case{16, 2}, Case{17, 4}, Case{32, 4}, Case{33, 8}}) {
    StructFields fields;
    for (std::size_t i = 0; i < c.zero_slots; ++i) fields.push_back({i, PV::Zero{}});
    const Bytes bytes = write_struct(fields);
    EXPECT_EQ(bytes.size(), 2 + c.mask_bytes) << c.zero_slots;
    EXPECT_EQ(read_struct(bytes, schema), fields) << c.zero_slots;
  }
}

// A fragment holds at most 127 values, so 130 consecutive fields split into 127 + 3. The 260-slot
// schema keeps index 259 inside the schema for the gap case below.
TEST(UnversionedStruct, LongRunsAndWideGapsSplitIntoFragments) {
  std::vector<PropertySchema> schema(260, kBool);
  StructFields consecutive;
  for (std::uint64_t i = 0; i < 130; ++i) consecutive.push_back({i, PV::Bool{true}});
  Bytes bytes = write_struct(consecutive);
  EXPECT_EQ(to_hex(std::span(bytes).first(4)), "00fe" "0007");  // 127 values, then 3 values with skip 0, last
  EXPECT_EQ(read_struct(bytes, schema), consecutive);

  // Skips are also capped at 127. After field 3 the next slot is 4, and the gap up to 259 becomes
  // two fragments that skip 127 with no values, then one that skips 1 and holds the value: 4 + 127
  // + 127 + 1 = 259.
  const StructFields far = {{3, PV::Bool{false}}, {259, PV::Bool{true}}};
  bytes = write_struct(far);
  EXPECT_EQ(to_hex(std::span(bytes).first(8)), "0302" "7f00" "7f00" "0103");
  EXPECT_EQ(read_struct(bytes, schema), far);
}

// A value table: schema, stored bytes, decoded value, and the bytes written back when they differ.
TEST(PropertyValues, DecodeAndReencode) {
  // The container schemas wrap the leaf ones. Case holds its schema by reference, so every schema
  // it names must outlive the table.
  static constexpr PropertySchema kOptional = optional_of(kFloat);
  static constexpr PropertySchema kNull = schema_of(PropertyKind::NullObject);
  static constexpr PropertySchema kArray = array_of(kName);
  static constexpr PropertySchema kSet = set_of(kByte);
  static constexpr PropertySchema kMap = map_of(kName, kFloat);
  struct Case {
    const char* what;
    const PropertySchema& schema;
    const char* bytes;
    PV value;
    const char* written = nullptr;  // when it differs from `bytes`
  };
  // Float values hold the raw 32-bit pattern: 0000803f read little-endian is 0x3F800000. Where
  // written is set, the reader accepts a looser form than the writer emits, so read-then-write is
  // not always the identity. UTF-8 text is written as UTF-16 with a negative length giving the
  // unit count including the NUL: é becomes feffffff, -2, then two units. The unpaired surrogate
  // d800 reads as U+FFFD and is written as fdff.
  const Case cases[] = {
      {"bool 0x02 reads true, writes 0x01", kBool, "02", PV::Bool{true}, "01"},
      {"byte", kByte, "fe", PV::Byte{0xFE}},
      {"int32", kInt32, "feffffff", PV::Int32{-2}},
      {"int64", kInt64, "0100000000000080", PV::Int64{INT64_MIN + 1}},
      {"double2", kDouble2, "000000000000f03f" "00000000000000c0", PV::Double2{1.0, -2.0}},
      {"name", kName, "0500000003000000", PV::Name{{5, 3}}},
      {"text none without invariant", kText, "01000000" "ff" "00000000", PV::TextNone{1, std::nullopt}},
      {"text none with empty invariant", kText, "00000000" "ff" "01000000" "00000000", PV::TextNone{0, ""}},
      {"text none with invariant", kText, "00000000" "ff" "07000000" "03000000" "686900", PV::TextNone{0, "hi"},
       "00000000" "ff" "01000000" "03000000" "686900"},
      {"text base, absent namespace", kText, "00000000" "00" "00000000" "02000000" "6b00" "02000000" "7300",
       PV::TextBase{0, std::nullopt, "k", "s"}},
      {"text base, empty namespace keeps its one-byte form", kText,
       "00000000" "00" "01000000" "00" "00000000" "00000000", PV::TextBase{0, "", "", ""}},
      {"text base, a one-byte key is written as length 0", kText,
       "00000000" "00" "00000000" "01000000" "00" "00000000", PV::TextBase{0, std::nullopt, "", ""},
       "00000000" "00" "00000000" "00000000" "00000000"},
      {"text string table", kText, "02000000" "0b" "0700000000000000" "03000000" "4b3100",
       PV::TextStringTable{2, {7, 0}, "K1"}},
      {"soft object path, sub-path without NUL is written with one", kPath,
       "0100000000000000" "0200000000000000" "02000000" "7878", PV::SoftObjectPath{{1, 0}, {2, 0}, "xx"},
       "0100000000000000" "0200000000000000" "03000000" "787800"},
      {"narrow UTF-8 text is written back as UTF-16", kPath,
       "0000000000000000" "0000000000000000" "03000000" "c3a900", PV::SoftObjectPath{{}, {}, "\xC3\xA9"},
       "0000000000000000" "0000000000000000" "feffffff" "e9000000"},
      {"wide text with an unpaired surrogate", kPath,
       "0000000000000000" "0000000000000000" "fdffffff" "00d8" "4100" "0000",
       PV::SoftObjectPath{{}, {}, "\xEF\xBF\xBD" "A"}, "0000000000000000" "0000000000000000" "fdffffff" "fdff4100" "0000"},
      {"optional none", kOptional, "00000000", PV::Optional{}},
      {"optional with a value (flag 2 writes as 1)", kOptional, "02000000" "0000803f",
       PV::Optional{Box<PV>(PV::Float{0x3F800000})}, "01000000" "0000803f"},
      {"null object reads as none", kNull, "00000000", PV::Optional{}},
      {"array", kArray, "02000000" "0100000000000000" "0200000001000000", PV::Array{{PV::Name{{1, 0}}, PV::Name{{2, 1}}}}},
      {"set", kSet, "00000000" "02000000" "0102", PV::Set{0, {PV::Byte{1}, PV::Byte{2}}}},
      {"map", kMap, "00000000" "01000000" "0900000000000000" "00000040",
       PV::Map{0, {MapEntry{PV::Name{{9, 0}}, PV::Float{0x40000000}}}}},
  };
  // ASSERT_TRUE returns from the whole test, so a case that fails to decode also hides every case
  // after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = hex(c.bytes);
    ByteCursor cursor(bytes);
    // Each case decodes one value from the start of the buffer and must consume it exactly before
    // it is written back.
    auto value = read_property_value(cursor, c.schema);
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(*value, c.value);
    EXPECT_EQ(cursor.remaining(), 0u);
    Bytes out;
    write_property_value(out, *value);
    EXPECT_EQ(to_hex(out), c.written ? c.written : c.bytes);
  }
}

// Every failure is an unsupported layout with its phrase.
TEST(DataTableExportReader, RefusesBrokenExportsWithTheirPhrase) {
  // Every export starts with 10 bytes and a 4-byte row count, which makes 14 bytes the minimum.
  // Each row then holds an 8-byte name, a struct header and the values.
  static constexpr PropertySchema kOneFloat[] = {kFloat};
  static constexpr PropertySchema kSetSchema[] = {set_of(kBool)};
  static constexpr PropertySchema kMapSchema[] = {map_of(kBool, kBool)};
  static constexpr PropertySchema kNullSchema[] = {schema_of(PropertyKind::NullObject)};
  static constexpr PropertySchema kTextSchema[] = {kText};
  static constexpr PropertySchema kArraySchema[] = {array_of(kFloat)};
  // The 10 leading bytes are given arbitrary content here; the phrases and offsets below depend
  // only on their length.
  const std::string prefix = "00112233445566778899";
  struct Case {
    const char* what;
    std::span<const PropertySchema> schema;
    std::string bytes;
    const char* phrase;
  };
  // Offsets count from the start of the export. In the cut-short row the float begins at 10 + 4 +
  // 8 + 2 = 24, but only 2 of its 4 bytes exist. In the wide-string case the key length 0x80000001
  // is negative, which means 2147483647 UTF-16 units, so 4294967294 bytes are asked for at offset
  // 37, the end of the buffer. The forged array count fails at offset 32, after the one float that
  // is present.
  const Case cases[] = {
      {"13 bytes", kOneFloat, "00112233445566778899000000", "DataTable export shorter than 14 bytes"},
      {"row count 100001", kOneFloat, prefix + "a1860100", "invalid DataTable row count 100001"},
      {"row count -1", kOneFloat, prefix + "ffffffff", "invalid DataTable row count -1"},
      {"bytes after the last row", kOneFloat, prefix + "00000000" "00", "DataTable schema mismatch: parsed 14 / 15 bytes"},
      {"row cut short", kOneFloat, prefix + "01000000" "0000000000000000" "0003" "0000",
       "unexpected EOF at offset 24 (need 4 bytes, len 26)"},
      {"index equal to the schema length", kOneFloat, prefix + "01000000" "0000000000000000" "0005" "00000000",
       "unversioned property index 1 exceeds known schema len 1"},
      {"zero-masked index equal to the schema length", kOneFloat, prefix + "01000000" "0000000000000000" "8005" "03",
       "unversioned property index 1 exceeds known schema len 1"},
      {"skip past the schema", kOneFloat, prefix + "01000000" "0000000000000000" "0103",
       "unversioned property index 1 exceeds known schema len 1"},
      {"set num_remove", kSetSchema, prefix + "01000000" "0000000000000000" "0003" "02000000" "00000000",
       "unexpected non-zero Set num_remove=2"},
      {"map num_remove", kMapSchema, prefix + "01000000" "0000000000000000" "0003" "01000000" "00000000",
       "unexpected non-zero Map num_remove=1"},
      {"non-null weather options", kNullSchema, prefix + "01000000" "0000000000000000" "0003" "01000000",
       "FixedWeatherOptions became non-null in this game build"},
      {"history type 0xFE", kTextSchema, prefix + "01000000" "0000000000000000" "0003" "00000000" "fe",
       "unsupported FText history_type -2"},
      {"i32::MIN string length", kTextSchema,
       prefix + "01000000" "0000000000000000" "0003" "00000000" "00" "00000080",
       "invalid i32::MIN fstring length"},
      {"wide string longer than the bytes", kTextSchema,
       prefix + "01000000" "0000000000000000" "0003" "00000000" "00" "00000000" "01000080",
       "unexpected EOF at offset 37 (need 4294967294 bytes, len 37)"},
      {"forged element count", kArraySchema, prefix + "01000000" "0000000000000000" "0003" "ffffffff" "00000000",
       "unexpected EOF at offset 32 (need 4 bytes, len 32)"},
  };
  // read_datatable_export takes the bytes directly. Running past the end of the buffer therefore
  // surfaces as the same unsupported error as any layout fault.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = read_datatable_export(hex(c.bytes), c.schema);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RegistryError::unsupported(c.phrase));
  }
}

// An empty table round-trips to the same 14 bytes. A table of exactly kMaxDataTableRows rows is
// accepted, so the limit is inclusive, and 100001 in the refusal test lies above it. Rows with a
// name and no fields still encode and decode.
TEST(DataTableExportReader, RowCountLimitAndEmptyTable) {
  static constexpr PropertySchema kOneFloat[] = {kFloat};
  Bytes bytes = hex("00112233445566778899" "00000000");
  auto empty = read_datatable_export(bytes, kOneFloat);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(write_datatable_export(*empty), bytes);

  DataTableExport many;
  many.rows.resize(kMaxDataTableRows);
  // Row names cycle through seven values, so the reader accepts duplicate row names.
  for (std::uint32_t i = 0; i < kMaxDataTableRows; ++i) many.rows[i].name = FName{i % 7, 0};
  auto decoded = read_datatable_export(write_datatable_export(many), kOneFloat);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(decoded->rows.size(), kMaxDataTableRows);
}

// Builds kMaxPropertyDepth + 1 nested arrays around a bool, each holding one element. The bytes
// are otherwise well formed, so only the depth can cause the refusal. The loop fills the vector
// from the back, so each entry wraps the one after it.
TEST(DataTableExportReader, NestingDeeperThanTheBoundIsRefused) {
  std::vector<PropertySchema> chain(kMaxPropertyDepth + 2);
  chain.back() = kBool;
  for (std::size_t i = chain.size() - 1; i-- > 0;) chain[i] = array_of(chain[i + 1]);
  Bytes bytes;
  // Each array level gets a count of 1, and a final byte 01 supplies the bool.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) push_u32_le(bytes, 1);
  push_u8(bytes, 1);
  ByteCursor cursor(bytes);
  auto value = read_property_value(cursor, chain.front());
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().detail, "property nesting deeper than 32 levels");
}

// set_struct_field replaces the value at an existing index. Otherwise it inserts at the position
// that keeps indices ascending, including before the first entry. find_struct_field returns null
// for an index that is not present.
TEST(StructFields, SetFieldReplacesOrInsertsInOrder) {
  StructFields fields = {{1, PV::Byte{1}}, {5, PV::Byte{5}}};
  set_struct_field(fields, 5, PV::Byte{50});
  set_struct_field(fields, 3, PV::Byte{3});
  set_struct_field(fields, 0, PV::Byte{0});
  EXPECT_EQ(fields, (StructFields{{0, PV::Byte{0}}, {1, PV::Byte{1}}, {3, PV::Byte{3}}, {5, PV::Byte{50}}}));
  EXPECT_EQ(*find_struct_field(fields, 3), PV(PV::Byte{3}));
  EXPECT_EQ(find_struct_field(fields, 4), nullptr);
}

// Only the copy's array, nested inside an Optional inside a Struct, is extended. The original
// still holding one element shows that clone copies boxed values instead of sharing them.
TEST(StructFields, CloneSharesNothing) {
  PV original = PV::Struct{{{0, PV::Optional{Box<PV>(PV::Array{{PV::Name{{1, 0}}}})}}}};
  PV copy = original.clone();
  auto& inner = *copy.as<PV::Struct>()->fields[0].value.as<PV::Optional>()->value;
  inner.as<PV::Array>()->elements.push_back(PV::Name{{2, 0}});
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.as<PV::Struct>()->fields[0].value.as<PV::Optional>()->value->as<PV::Array>()->elements.size(), 1u);
}

}  // namespace
}  // namespace kdx
