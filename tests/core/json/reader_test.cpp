/*
 * Exercises JsonReader through small readers written in the test. read_value buffers any JSON
 * value into a JsonValue. read_record maps members to fields by name or by position, each with a
 * presence rule. read_enum and read_tagged pick a variant from a list of names. read_json_document
 * runs a reader over a whole text and refuses anything but white space after it. Each failure is a
 * JsonError whose message names what went wrong and usually the line and column, counted in bytes,
 * where the reader stopped. The tests pin those texts, the nesting limit on read values and the
 * rules for skipped members.
 */
#include "core/json/reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace kdx {
namespace {

// A name's place in this list is the index read_enum returns: tarmac 0, gravel 1, snow 2.
constexpr std::array<std::string_view, 3> kSurfaces = {"tarmac", "gravel", "snow"};

struct Inner {
  std::string row;
  bool operator==(const Inner&) const = default;
};

// Lets an Inner be read as a record with one required member, row.
JsonStatus read_json_value(JsonReader& r, Inner& out) {
  return r.read_record("struct Inner", {json_field("row", JsonPresence::Required, out.row)});
}

// A record with a member of every kind the system's records use.
struct Sample {
  std::uint32_t format_version = 0;
  std::string name;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  // Index into kSurfaces, filled by a callback member instead of json_field.
  std::size_t surface = 0;
  float length_km = 0;
  double start_lat = 0;
  std::map<std::string, std::string> art;
  std::optional<Inner> inner;
  // Holds whatever the any member carries, buffered by read_value and so subject to its nesting
  // limit.
  JsonValue any;
};

// Members are listed in declaration order, and that order is also used when the record comes as an
// array. Required members must appear. Optional ones stay empty when absent or null. Defaulted
// ones keep the starting values from Sample when absent.
JsonResult<Sample> read_sample(JsonReader& r) {
  Sample s;
  KDX_TRY(r.read_record("struct Sample",
                        {
                            json_field("format_version", JsonPresence::Required, s.format_version),
                            json_field("name", JsonPresence::Required, s.name),
                            json_field("note", JsonPresence::Optional, s.note),
                            json_field("tags", JsonPresence::Defaulted, s.tags),
                            {"surface", JsonPresence::Defaulted,
                             [&](JsonReader& in) -> JsonStatus {
                               // KDX_TRY returns read_enum's error from the callback, or else
                               // yields the index.
                               s.surface = KDX_TRY(in.read_enum(kSurfaces));
                               return {};
                             }},
                            json_field("length_km", JsonPresence::Defaulted, s.length_km),
                            json_field("start_lat", JsonPresence::Defaulted, s.start_lat),
                            json_field("art", JsonPresence::Defaulted, s.art),
                            json_field("inner", JsonPresence::Optional, s.inner),
                            {"any", JsonPresence::Optional,
                             [&](JsonReader& in) -> JsonStatus {
                               s.any = KDX_TRY(in.read_value());
                               return {};
                             }},
                        }));
  return s;
}

JsonResult<Sample> parse_sample(std::string_view text) { return read_json_document<Sample>(text, read_sample); }

JsonResult<JsonValue> parse_value(std::string_view text) {
  return read_json_document<JsonValue>(text, [](JsonReader& r) { return r.read_value(); });
}

// Gives the word read on success, so one column of a table can hold both success and error texts;
// value_error does the same for a bare value.
std::string sample_error(std::string_view text) {
  auto s = parse_sample(text);
  return s ? "read" : s.error().message();
}

std::string value_error(std::string_view text) {
  auto v = parse_value(text);
  return v ? "read" : v.error().message();
}

struct Case {
  std::string text;
  const char* message;
};

// Builds depth opening brackets, the inner text, then as many closing brackets; nested(2, "1") is
// [[1]].
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonReader, SyntaxErrorsNameWhatAndWhere) {
  // Columns count the bytes read so far on the line, so an empty text fails at column 0 and two
  // blanks fail at column 2. A leading byte-order mark is not skipped and fails as a value. A
  // value nested 128 arrays deep fails at its 128th bracket.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"{\"a\":1}{}", "trailing characters at line 1 column 8"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[\n\n  @]", "expected value at line 3 column 3"},
      {nested(128), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.text), c.message) << c.text;
}

TEST(JsonReader, DocumentMayBeFollowedByWhiteSpaceOnly) {
  EXPECT_TRUE(parse_value("{}\n"));
  EXPECT_TRUE(parse_value(" \t\r\n[1]\r\n "));
  // 127 levels of arrays is the deepest a read value may go.
  EXPECT_TRUE(parse_value(nested(127)));
  // Text after the blank is refused at its own column, 4.
  EXPECT_EQ(value_error("{} x"), "trailing characters at line 1 column 4");
}

TEST(JsonReader, BufferedValuesKeepKindsOrderAndRepeatedKeys) {
  // The last number, 18446744073709551616, is 2^64, one past the largest 64-bit unsigned value, so
  // it can only be kept as a floating-point number.
  auto v = parse_value(R"({"b":[1,-2,2.5,-0,true,null,"s\u00e9\ud83d\ude00"],"a":{},"b":18446744073709551616})");
  ASSERT_TRUE(v) << v.error().message();
  ASSERT_EQ(v->kind, JsonValue::Kind::Object);
  // Keys keep their document order and their repeats, so the object holds three members.
  ASSERT_EQ(v->keys, (std::vector<std::string>{"b", "a", "b"}));
  const auto& list = v->items[0].items;
  ASSERT_EQ(list.size(), 7u);
  // unexpected() gives the words used in type errors; -0 becomes floating point -0.0, so its sign
  // is kept.
  EXPECT_EQ(list[0].unexpected(), "integer `1`");
  EXPECT_EQ(list[1].unexpected(), "integer `-2`");
  EXPECT_EQ(list[2].unexpected(), "floating point `2.5`");
  EXPECT_EQ(list[3].unexpected(), "floating point `-0.0`");
  EXPECT_EQ(list[4].unexpected(), "boolean `true`");
  EXPECT_EQ(list[5].unexpected(), "null");
  EXPECT_EQ(list[6].text, "s\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v->items[2].unexpected(), "floating point `1.8446744073709552e19`");
  // With a repeated key, find returns the first member of that name.
  EXPECT_EQ(v->find("b"), &v->items[0]);
  // The compact text reads back to an equal value.
  auto again = parse_value(v->to_json());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
}

TEST(JsonReader, RecordReadsMembersInAnyOrderAndSkipsUnknownOnes) {
  // Members come in any order, and unknown ones are skipped, even deep ones holding a lone
  // surrogate escape. A null for the optional note leaves it empty. For the repeated map key k the
  // last value wins, and inner's unknown member is skipped too.
  auto s = parse_sample(R"({
    "extra": {"deep": [1, {"x": [true, null, "\ud800"]}], "n": -1.5e3},
    "surface": "snow", "name": "Col", "format_version": 1,
    "note": null, "length_km": 0.1, "start_lat": 12, "art": {"k": "1", "k": "2"},
    "inner": {"row": "R", "unknown": 5}, "tags": []
  })");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->format_version, 1u);
  EXPECT_EQ(s->name, "Col");
  EXPECT_FALSE(s->note);
  EXPECT_TRUE(s->tags.empty());
  EXPECT_EQ(s->surface, 2u);
  EXPECT_EQ(s->length_km, 0.1f);
  EXPECT_EQ(s->start_lat, 12.0);
  EXPECT_EQ(s->art, (std::map<std::string, std::string>{{"k", "2"}}));
  EXPECT_EQ(s->inner, Inner{"R"});

  // 4294967295 is the largest u32 and is accepted. The members left out keep their starting
  // values.
  auto minimal = parse_sample(R"({"format_version":4294967295,"name":""})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->format_version, 4294967295u);
  EXPECT_FALSE(minimal->inner);
  EXPECT_EQ(minimal->surface, 0u);
}

TEST(JsonReader, RecordRulesReportTheDocumentedTexts) {
  // A missing field is reported at the closing brace, once the whole record has been seen. A
  // duplicate is reported at the repeated key, before its value is read. An integer outside u32
  // such as -1 or 4294967296 is an invalid value. A number with a fraction or exponent is an
  // invalid type, shown as 1.0 even when written 1e0.
  const Case cases[] = {
      {R"({"name":"x"})", "missing field `format_version` at line 1 column 12"},
      {R"({})", "missing field `format_version` at line 1 column 2"},
      {R"({"format_version":1})", "missing field `name` at line 1 column 20"},
      {R"({"format_version":1,"format_version":2})", "duplicate field `format_version` at line 1 column 36"},
      {R"({"note":null,"note" :null})", "duplicate field `note` at line 1 column 20"},
      {R"({"format_version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"format_version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"format_version":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {R"({"format_version":1e0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {R"({"format_version":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 21"},
      {R"({"format_version":[1]})", "invalid type: sequence, expected u32 at line 1 column 18"},
      {R"({"format_version":1,"name":null})", "invalid type: null, expected a string at line 1 column 31"},
      {R"({"format_version":1,"name":true})", "invalid type: boolean `true`, expected a string at line 1 column 31"},
      {R"({"format_version":1,"name":{}})", "invalid type: map, expected a string at line 1 column 27"},
      {R"({"format_version":1,"name":"a\"\n"})", "read"},
      {R"({"format_version":1,"name":"","tags":null})", "invalid type: null, expected a sequence at line 1 column 41"},
      {R"({"format_version":1,"name":"","tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 39"},
      {R"({"format_version":1,"name":"","length_km":"x"})", "invalid type: string \"x\", expected f32 at line 1 column 45"},
      {R"({"format_version":1,"name":"","art":[]})", "invalid type: sequence, expected a map at line 1 column 36"},
      {R"({"format_version":1,"name":"","inner":{}})", "missing field `row` at line 1 column 40"},
      {R"({"format_version":1,"name":"","inner":5})", "invalid type: integer `5`, expected struct Inner at line 1 column 39"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
      {R"({"format_version":1,"name":"","start_lat":1e999})", "number out of range at line 1 column 47"},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_error(c.text), c.message) << c.text;
}

TEST(JsonReader, FloatMembersKeepTheNearestValueOfTheirWidth) {
  // 12 with no fraction is accepted for a float, unlike a fraction for an integer.
  auto s = parse_sample(R"({"format_version":1,"name":"","length_km":12,"start_lat":-0.1})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length_km, 12.0f);
  EXPECT_EQ(s->start_lat, -0.1);
  // The 32-bit value nearest the decimal text, not the 32-bit rounding of its 64-bit value.
  auto near = parse_sample(R"({"format_version":1,"name":"","length_km":1.00000005960464477550})");
  ASSERT_TRUE(near);
  EXPECT_EQ(near->length_km, 1.00000011920928955078125f);
  // Beyond the 32-bit range: an infinity that record readers may refuse; far below: zero.
  auto huge = parse_sample(R"({"format_version":1,"name":"","length_km":1e39,"start_lat":-1e-400})");
  ASSERT_TRUE(huge);
  EXPECT_TRUE(std::isinf(huge->length_km));
  EXPECT_EQ(huge->start_lat, 0.0);
  EXPECT_TRUE(std::signbit(huge->start_lat));
}

TEST(JsonReader, EnumerationsAcceptTheTextOrAnObjectWithNull) {
  struct Case {
    std::string value;
    const char* result;
  };
  // A variant is either its name as a string or an object with one key that names it and a null
  // value. Null, numbers and arrays are refused outright. Names match exactly, so Gravel is
  // unknown. An object with a second member fails right after the null at column 12.
  const Case cases[] = {
      {R"("gravel")", "1"},
      {R"({"snow":null})", "2"},
      {R"( { "tarmac" : null } )", "0"},
      {R"("Gravel")", "unknown variant `Gravel`, expected one of `tarmac`, `gravel`, `snow` at line 1 column 8"},
      {R"(null)", "expected value at line 1 column 1"},
      {R"(3)", "expected value at line 1 column 1"},
      {R"([])", "expected value at line 1 column 1"},
      {R"({"snow":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      {R"({"snow":null,"x":1})", "expected value at line 1 column 12"},
      {R"({5:null})", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
      {R"({"snow":null)", "EOF while parsing an object at line 1 column 12"},
  };
  for (const auto& c : cases) {
    auto index = read_json_document<std::size_t>(c.value, [](JsonReader& r) { return r.read_enum(kSurfaces); });
    EXPECT_EQ(index ? std::to_string(*index) : index.error().message(), c.result) << c.value;
  }
  auto two = read_json_document<std::size_t>(std::string_view(R"("beta")"),
                                             [](JsonReader& r) { return r.read_enum({"release", "draft"}); });
  EXPECT_EQ(two.error().message(), "unknown variant `beta`, expected `release` or `draft` at line 1 column 6");
  // A long text is repeated only in part; the position still follows it.
  const std::string long_text = "\"" + std::string(1000, 'g') + "\"";
  auto long_one = read_json_document<std::size_t>(long_text, [](JsonReader& r) { return r.read_enum(kSurfaces); });
  EXPECT_EQ(long_one.error().message(), "unknown variant `" + std::string(300, 'g') +
                                            "\u2026 (cut, 1000 bytes in all)`, expected one of `tarmac`, `gravel`, "
                                            "`snow` at line 1 column 1002");
}

TEST(JsonReader, RecordsMayBeGivenAsArraysInDeclarationOrder) {
  // Elements follow Sample's declaration order. In turn they fill format_version, name, note,
  // tags, surface (gravel is 1), length_km, start_lat and art. The array holding "row" is read as
  // Inner by position, and the last object goes to any.
  auto s = parse_sample(R"([7, "n", "x", ["t"], "gravel", 1.5, 2, {"a": "b"}, ["row"], {"z": 1}])");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->format_version, 7u);
  EXPECT_EQ(s->note, "x");
  EXPECT_EQ(s->tags, std::vector<std::string>{"t"});
  EXPECT_EQ(s->surface, 1u);
  EXPECT_EQ(s->inner, Inner{"row"});
  // With one element, the required name is missing, which is reported at the closing bracket,
  // column 3.
  EXPECT_EQ(sample_error(R"([7])"), "invalid length 1, expected struct Sample with 10 elements at line 1 column 3");
  // An eleventh element is refused at its own column, 37. A comma after the tenth is a trailing
  // comma at that same place.
  EXPECT_EQ(sample_error(R"([7,"n",null,[],"snow",1,2,{},null,5,6])"), "trailing characters at line 1 column 37");
  EXPECT_EQ(sample_error(R"([7,"n",null,[],"snow",1,2,{},null,5,])"), "trailing comma at line 1 column 37");
  // Defaulted members may be left out at the end; others may not.
  auto inner = read_json_document<Inner>(std::string_view("[]"), [](JsonReader& r) -> JsonResult<Inner> {
    Inner i;
    KDX_TRY(read_json_value(r, i));
    return i;
  });
  // row is required, so an empty array is one element too short.
  EXPECT_EQ(inner.error().message(), "invalid length 0, expected struct Inner with 1 element at line 1 column 2");
}

TEST(JsonReader, UnknownValuesAreSkippedAtAnyDepthKnownOnesAreLimited) {
  // 200 levels is more than a read value allows, but the unknown member is skipped, and skipping
  // has no such limit.
  const std::string deep = nested(200, "1");
  EXPECT_EQ(sample_error(R"({"format_version":1,"name":"","unknown":)" + deep + "}"), "read");
  const std::string known = R"({"format_version":1,"name":"","any":)";
  // The record itself is one level. So inside any, the 127th bracket is the first that goes too
  // deep, at column known.size() + 127, while 126 levels still read.
  EXPECT_EQ(sample_error(known + deep + "}"),
            fmt::format("recursion limit exceeded at line 1 column {}", known.size() + 127));
  EXPECT_EQ(sample_error(known + nested(126, "1") + "}"), "read");

  const std::string ten_thousand = nested(10000);
  EXPECT_EQ(sample_error(R"({"format_version":1,"name":"","x":)" + ten_thousand + "}"), "read");
  // With the 10000 brackets left open, the brace that follows the 34-byte prefix and the brackets
  // sits at column 10035, where a value is expected.
  EXPECT_EQ(sample_error(R"({"format_version":1,"name":"","x":)" + std::string(10000, '[') + "}"),
            "expected value at line 1 column 10035");
  // After the opening brace at column 6, the second brace at column 7 is not a key.
  EXPECT_EQ(sample_error(R"({"x":)" + std::string(10000, '{')), "key must be a string at line 1 column 7");
  std::string objects;
  for (int i = 0; i < 10000; ++i) objects += "{\"a\":";
  objects += "null" + std::string(10000, '}');
  EXPECT_EQ(sample_error(R"({"format_version":1,"name":"","x":)" + objects + "}"), "read");
  // Each {"a": is five bytes, so the first 127 objects fill columns 1 to 635 and the 128th brace,
  // at 636, is too deep. The same text inside an unknown member is skipped whole.
  EXPECT_EQ(value_error(objects), "recursion limit exceeded at line 1 column 636");
  EXPECT_EQ(value_error(ten_thousand), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(value_error(std::string(10000, '{')), "key must be a string at line 1 column 2");

  // Syntax inside a skipped value is still checked, though some texts differ from those for a read
  // value. A trailing comma in a skipped list asks for a value, and one in a skipped object asks
  // for a string key.
  const Case skipped[] = {
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
      {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":{"a":1 "b"}})", "expected `,` or `}` at line 1 column 13"},
      {R"({"x":[-]})", "invalid number at line 1 column 8"},
      {R"({"x":-)", "invalid number at line 1 column 6"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
      {R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
  };
  for (const auto& c : skipped) EXPECT_EQ(sample_error(c.text), c.message) << c.text;
  // The escapes of a skipped string are checked for their form only: a lone surrogate passes.
  EXPECT_EQ(sample_error(R"({"format_version":1,"name":"","x":"\udc00"})"), "read");
}

TEST(JsonReader, SkippedStringsMustBeUtf8AsReadOnesAre) {
  // Each string once as the member "name" that is read and once as the unknown member "nick" that
  // is skipped, at the same place: both give the same result.
  const struct {
    const char* what;
    std::string string;
    const char* message;
  } strings[] = {
      {"a stray continuation byte", "\"a\x80" "b\"", "invalid unicode code point at line 1 column 32"},
      {"a byte no UTF-8 text holds", "\"\xff\"", "invalid unicode code point at line 1 column 30"},
      {"a sequence cut short by the quote", "\"\xc3\"", "invalid unicode code point at line 1 column 30"},
      {"a sequence cut short by an escape", "\"\xc3\\u00a9\"", "invalid unicode code point at line 1 column 36"},
      {"a bad byte after an escape", "\"\\n\xe2\x82\"", "invalid unicode code point at line 1 column 33"},
      {"an overlong form", "\"\xc0\xaf\"", "invalid unicode code point at line 1 column 31"},
      {"an encoded surrogate", "\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 32"},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 33"},
      {"valid text of every length", "\"a\xc3\xa9\\u00e9\xe2\x82\xac\xf0\x9f\x98\x80\"", "read"},
  };
  // A string's UTF-8 is checked once the string is complete, so each error sits at its closing
  // quote. After the 27-byte prefix, a one-byte string's closing quote is at column 30.
  for (const auto& c : strings) {
    EXPECT_EQ(sample_error(R"({"format_version":1,"name":)" + c.string + R"(,"nick":""})"), c.message) << c.what;
    EXPECT_EQ(sample_error(R"({"format_version":1,"nick":)" + c.string + R"(,"name":""})"), c.message) << c.what;
  }

  // Wherever a skipped value holds a string, keys of nested objects included.
  const Case skipped[] = {
      {"{\"x\":{\"k\xff\":1}}", "invalid unicode code point at line 1 column 10"},
      {"{\"x\":[1,\"ok\",{\"a\":[\"\xff\"]}]}", "invalid unicode code point at line 1 column 22"},
      {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
  };
  for (const auto& c : skipped) EXPECT_EQ(sample_error(c.text), c.message) << c.text;
}

// A stand-in for a tagged record: the tag may stand anywhere, the members come buffered.
struct Status {
  // Index into kKinds.
  std::size_t variant = 0;
  std::string signer;
  std::string key;
};

constexpr std::array<std::string_view, 3> kKinds = {"signed", "catalog", "unsigned"};

JsonResult<Status> read_status(JsonReader& r) {
  // read_tagged finds the kind member wherever it stands. It returns the variant index and the
  // remaining members, buffered in rest, which a second JsonReader then reads.
  auto tagged = KDX_TRY(r.read_tagged("internally tagged enum Status", "kind", kKinds));
  Status s{tagged.variant, {}, {}};
  JsonReader rest(tagged.rest);
  // The unsigned variant is read as a record with no fields, so named extras are skipped but
  // positional ones are too many. Every other index, catalog included, needs signer and key.
  if (tagged.variant == 2) KDX_TRY(rest.read_record("unit variant Status::Unsigned", {}));
  else
    KDX_TRY(rest.read_record("struct variant Status::Signed",
                             {json_field("signer", JsonPresence::Required, s.signer),
                              json_field("key", JsonPresence::Required, s.key)}));
  return s;
}

struct Holder {
  Status status;
  std::string after;
};

JsonResult<Holder> read_holder(JsonReader& r) {
  Holder h;
  KDX_TRY(r.read_record("struct Holder", {{"status", JsonPresence::Required,
                                           [&](JsonReader& in) -> JsonStatus {
                                             // A failure inside read_status carries no position,
                                             // so the enclosing record gives it the place it
                                             // reached after this member.
                                             h.status = KDX_TRY(read_status(in));
                                             return {};
                                           }},
                                          json_field("after", JsonPresence::Defaulted, h.after)}));
  return h;
}

TEST(JsonReader, TaggedRecordsFindTheirTagAnywhere) {
  struct Case {
    std::string text;
    const char* result;
  };
  // The tag may come last in an object, or first in an array. In an array the tag takes the first
  // element, so the lengths reported count only the elements after it.
  const Case cases[] = {
      {R"({"signer":"S","key":"K","kind":"signed"})", "0 S K"},
      {R"({"kind":"unsigned","signer":"S"})", "2  "},
      {R"(["signed","S","K"])", "0 S K"},
      {R"(["unsigned"])", "2  "},
      {R"({"kind":"Signed"})", "unknown variant `Signed`, expected one of `signed`, `catalog`, `unsigned` at line 1 column 16"},
      {R"({"kind":"signed","kind":"x"})", "duplicate field `kind` at line 1 column 23"},
      {R"({"signer":"S"})", "missing field `kind` at line 1 column 14"},
      {R"([])", "missing field `kind` at line 1 column 2"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"("signed")", "invalid type: string \"signed\", expected internally tagged enum Status at line 1 column 8"},
      {R"(null)", "invalid type: null, expected internally tagged enum Status at line 1 column 4"},
      // Failures of the buffered members carry no position of their own.
      {R"({"kind":"signed","signer":"S"})", "missing field `key`"},
      {R"({"kind":"signed","signer":"S","key":1})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":"signed","signer":"S","signer":"T","key":"K"})", "duplicate field `signer`"},
      {R"(["signed","S"])", "invalid length 1, expected struct variant Status::Signed with 2 elements"},
      {R"(["signed","S","K","X"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["unsigned",1])", "invalid length 1, expected 0 elements in sequence"},
  };
  for (const auto& c : cases) {
    auto s = read_json_document<Status>(c.text, read_status);
    const std::string got = s ? fmt::format("{} {} {}", s->variant, s->signer, s->key) : s.error().message();
    EXPECT_EQ(got, c.result) << c.text;
  }
  // Inside a record, such a failure takes the position after the tagged value.
  auto h = read_json_document<Holder>(std::string_view(R"({"status":{"kind":"signed"} , "after":""})"), read_holder);
  // Column 28 is the blank after the tagged value, where the record stopped before the comma. With
  // no member after it, the record has also read its closing brace, at column 29.
  EXPECT_EQ(h.error().message(), "missing field `signer` at line 1 column 28");
  auto last = read_json_document<Holder>(std::string_view(R"({"status":{"kind":"signed"} })"), read_holder);
  EXPECT_EQ(last.error().message(), "missing field `signer` at line 1 column 29");
  auto ok = read_json_document<Holder>(std::string_view(R"({"status":["signed","a","b"]})"), read_holder);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status.key, "b");
}

TEST(JsonReader, RecordReadersAddTheirOwnTextsAtTheValue) {
  auto r = read_json_document<std::string>(std::string_view(R"({"build": "b1"  })"), [](JsonReader& in) -> JsonResult<std::string> {
    std::string build;
    KDX_TRY(in.read_record("struct B", {{"build", JsonPresence::Required, [&](JsonReader& v) -> JsonStatus {
                                           build = KDX_TRY(v.read_string());
                                           // The callback reads the string, then fails with a text
                                           // of its own and no position.
                                           return tl::unexpected(JsonError{"invalid build number 'b1'", {}});
                                         }}}));
    return build;
  });
  // The record adds the position it reached after the member, here the closing brace at column 17.
  EXPECT_EQ(r.error().message(), "invalid build number 'b1' at line 1 column 17");
  // to_core_error puts JSON error in front of the text and keeps the position.
  EXPECT_EQ(to_core_error(r.error()).message(), "JSON error: invalid build number 'b1' at line 1 column 17");
}

}  // namespace
}  // namespace kdx
