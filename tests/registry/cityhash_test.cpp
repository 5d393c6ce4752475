/*
 * Checks compute_cityhash64 against a published table kept in the test data folder, plus two short
 * inputs. Each table row gives an offset and a length into a 1 MiB buffer from a fixed generator,
 * together with the expected hash in hex.
 */
#include "registry/cityhash.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/testdata.hpp"

namespace kdx {
namespace {

// The reference test's data: 1 MiB from its fixed generator.
std::vector<std::uint8_t> reference_data() {
  constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ULL;
  // The generator must match the table's exactly, since any change moves every expected hash.
  std::vector<std::uint8_t> data(1 << 20);
  std::uint64_t a = 9, b = 777;
  for (std::size_t i = 0; i < data.size(); ++i) {
    a += b;
    b += a;
    a = (a ^ (a >> 41)) * k0;
    b = (b ^ (b >> 41)) * k0 + i;
    data[i] = static_cast<std::uint8_t>(b >> 37);
  }
  return data;
}

TEST(CityHash64, MatchesAllRowsOfThePublishedTable) {
  KDX_REQUIRE_TESTDATA("cityhash_v1.1_testdata.csv");
  auto data = reference_data();
  std::ifstream in(test::testdata_dir() / "cityhash_v1.1_testdata.csv");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // Skips blank lines, # comments and the header line that starts with "row".
    if (line.empty() || line[0] == '#' || line.rfind("row", 0) == 0) continue;
    std::stringstream fields(line);
    std::string row, offset, len, hash;
    std::getline(fields, row, ',');
    std::getline(fields, offset, ',');
    std::getline(fields, len, ',');
    std::getline(fields, hash, ',');
    SCOPED_TRACE(line);
    // A slice of the shared buffer. Offset and length are parsed as decimal, the hash as hex.
    std::span input(data.data() + std::stoul(offset), std::stoul(len));
    EXPECT_EQ(compute_cityhash64(input), std::stoull(hash, nullptr, 16));
    ++rows;
  }
  // Keeps a truncated or misread table from passing with fewer rows.
  EXPECT_EQ(rows, 300);
}

TEST(CityHash64, KnownValuesOfShortTexts) {
  EXPECT_EQ(compute_cityhash64(std::string_view{}), 0x9ae16a3b2f90404fULL);
  EXPECT_EQ(compute_cityhash64(std::string_view{"abc"}), 0x24a5b3a074e7f369ULL);
}

}  // namespace
}  // namespace kdx
