/*
 * Checks read_vdf_pairs against a table of inputs, each with a label and the key/value pairs
 * expected in text order.
 */
#include "core/manager/vdf.hpp"

#include <gtest/gtest.h>

namespace kdx {
namespace {

using Pairs = std::vector<VdfPair>;

TEST(ReadVdfPairs, LinesWithExactlyTwoStringsGivePairsInTextOrder) {
  struct Case {
    const char* name;
    std::string text;
    Pairs pairs;
  };
  // The rows show the rules. A line gives a pair only when it holds exactly two quoted strings. A
  // backslash keeps the next character literally, so \n becomes n. An unclosed string ends at the
  // line end. One CR before LF is removed. A // line is read like any other.
  const Case cases[] = {
      {"tabs and nesting", "\"a\"\n{\n\t\"k\"\t\t\"v\"\n\t\"n\"\n\t{\n\t\t\"x\" \"y\"\n\t}\n}\n", {{"k", "v"}, {"x", "y"}}},
      {"doubled backslashes", "\"path\"\t\t\"D:\\\\Games\\\\Steam\"", {{"path", "D:\\Games\\Steam"}}},
      {"escaped quote and n", "\"k\" \"say \\\"hi\\\"\\n\"", {{"k", "say \"hi\"n"}}},
      {"three strings", "\"a\" \"b\" \"c\"", {}},
      {"one string", "\"a\"", {}},
      {"comment is not recognised", "// \"path\" \"X:\\\\old\"", {{"path", "X:\\old"}}},
      {"text outside quotes ignored", "k1 \"a\" junk { \"b\" } 3", {{"a", "b"}}},
      {"open string runs to line end", "\"a\" \"b c\n\"d\" \"e\"", {{"a", "b c"}, {"d", "e"}}},
      {"backslash at line end dropped", "\"a\" \"b\\\n", {{"a", "b"}}},
      {"CRLF", "\"a\"\t\"b\"\r\n\"c\"\t\"d\"\r\n", {{"a", "b"}, {"c", "d"}}},
      {"only one CR removed", "\"a\" \"b\r\r\n", {{"a", "b\r"}}},
      {"empty strings", "\"\" \"\"", {{"", ""}}},
      {"no newline at end", "\"a\" \"b\"", {{"a", "b"}}},
      {"empty text", "", {}},
  };
  // The label goes into the failure message so the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(read_vdf_pairs(c.text), c.pairs) << c.name;
}

}  // namespace
}  // namespace kdx
