/*
 * Checks the BLAKE3 hasher against the published vectors, and checks that one-shot, streamed and
 * repeated finishing agree.
 */
#include "base/blake3.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/hex.hpp"
#include "support/testdata.hpp"

namespace kdx {
namespace {

struct HashCase {
  std::size_t input_len;
  std::string hash_hex;  // extended output
};

// The published vectors: every input is the repeating byte sequence 0, 1, ..., 250.
std::vector<HashCase> load_hash_cases() {
  std::ifstream in(test::testdata_dir() / "blake3_test_vectors.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string json = text.str();
  // A regex takes each input_len and hash pair instead of parsing the JSON, which works only while
  // hash follows input_len in every case.
  std::regex case_re(R"re("input_len":\s*(\d+),\s*"hash":\s*"([0-9a-f]+)")re");
  std::vector<HashCase> cases;
  for (std::sregex_iterator it(json.begin(), json.end(), case_re), end; it != end; ++it)
    cases.push_back({std::stoul((*it)[1].str()), (*it)[2].str()});
  return cases;
}

std::vector<std::uint8_t> vector_input(std::size_t len) {
  std::vector<std::uint8_t> input(len);
  // i % 251 repeats the bytes 0 to 250, as the vectors define their input.
  for (std::size_t i = 0; i < len; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
  return input;
}

TEST(Blake3, MatchesEveryPublishedHashVectorInFullExtendedOutput) {
  KDX_REQUIRE_TESTDATA("blake3_test_vectors.json");
  auto cases = load_hash_cases();
  // The file holds 35 cases, so any other count means the regex missed some.
  ASSERT_EQ(cases.size(), 35u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_len);
    auto input = vector_input(c.input_len);
    // The one-shot hash is the first 32 bytes of the extended output, 64 hex digits.
    EXPECT_EQ(to_hex(blake3(input)), c.hash_hex.substr(0, 64));

    Blake3 hasher;
    hasher.update(input);
    // Two hex digits per byte give the length of extended output to fill.
    std::vector<std::uint8_t> extended(c.hash_hex.size() / 2);
    hasher.finish_into(extended);
    EXPECT_EQ(to_hex(extended), c.hash_hex);
  }
}

TEST(Blake3, StreamingInAnyPieceSizeEqualsOneShot) {
  // 5197 bytes: five full 1024-byte chunks and 77 more, one 64-byte block and 13 bytes.
  auto input = vector_input(5 * 1024 + 77);  // several chunks, a partial last block
  auto expected = blake3(input);
  // Piece sizes sit on and beside the 64-byte block and 1024-byte chunk boundaries.
  for (std::size_t piece : {1u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 4096u}) {
    SCOPED_TRACE(piece);
    Blake3 hasher;
    for (std::size_t at = 0; at < input.size(); at += piece)
      hasher.update(std::span(input).subspan(at, std::min(piece, input.size() - at)));
    EXPECT_EQ(hasher.finish(), expected);
  }
}

TEST(Blake3, FinishLeavesTheHasherUsable) {
  Blake3 hasher;
  hasher.update("abc");
  auto first = hasher.finish();
  // A second finish gives the same hash, and an update after finish carries on from the bytes
  // already taken.
  EXPECT_EQ(hasher.finish(), first);
  hasher.update("def");
  EXPECT_EQ(hasher.finish(), blake3(std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(to_hex(first), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

}  // namespace
}  // namespace kdx
