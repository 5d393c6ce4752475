/*
 * Reads each .utoc under the fixture folder through IoStoreContainer and checks it against the
 * container's own stored data. Every TOC entry's chunk must read whole at its recorded length, and
 * the first 20 bytes of its BLAKE3 digest must equal the entry's stored meta. The container named
 * global must have the invalid id and no header chunk. Any other container takes its id from
 * hash_lower_utf16 of the file stem, and its header chunk, where present, must list exactly the
 * packages whose ExportBundleData chunks are in the TOC.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/blake3.hpp"
#include "registry/iostore.hpp"
#include "registry/name_hash.hpp"
#include "support/testdata.hpp"

namespace kdx {
namespace {

constexpr const char* kFixtures = "ue/CUE4Parse_UE5_8";
constexpr std::uint64_t kInvalidContainerId = 0xFFFFFFFFFFFFFFFFULL;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The TOC entries in stored order with the 20-byte hash of each entry's meta.
std::vector<std::pair<ChunkId, Bytes>> toc_entries_with_metas(std::span<const std::uint8_t> utoc) {
  // Parses the header and layout directly, so the entries come from the file in stored order
  // rather than from the container's map. Chunk ids sit at a 12-byte stride and metas at a 24-byte
  // stride, of which the first 20 bytes are the hash.
  Cursor c(utoc);
  UtocHeader header = read_utoc_header(c).value();
  UtocLayout layout = utoc_layout(header).value();
  std::vector<std::pair<ChunkId, Bytes>> out;
  for (std::size_t i = 0; i < header.entry_count; ++i) {
    ChunkId id;
    std::copy_n(utoc.begin() + layout.chunk_ids + 12 * i, 12, id.bytes.begin());
    auto meta = utoc.subspan(layout.chunk_metas + 24 * i, 20);
    out.emplace_back(id, Bytes(meta.begin(), meta.end()));
  }
  return out;
}

std::vector<std::filesystem::path> fixture_utocs() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::testdata_dir() / kFixtures))
    if (entry.path().extension() == ".utoc") found.push_back(entry.path());
  // Sorted so that the containers are checked in the same order on any file system.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(IoStoreRealData, EveryFixtureContainerReadsWholeAndMatchesItsHashes) {
  KDX_REQUIRE_TESTDATA(kFixtures);
  auto utocs = fixture_utocs();
  ASSERT_FALSE(utocs.empty());
  int headers_seen = 0;
  for (const auto& path : utocs) {
    SCOPED_TRACE(path.string());
    auto container = IoStoreContainer::open(path);
    ASSERT_TRUE(container) << container.error().message();

    Bytes utoc = read_file(path);
    auto entries = toc_entries_with_metas(utoc);
    // A repeated chunk id would collapse into one entry in the container's map and make these
    // sizes differ.
    ASSERT_EQ(entries.size(), container->chunks.size());
    std::set<std::uint64_t> package_chunks;
    for (const auto& [id, meta] : entries) {
      auto data = container->read_chunk(id);
      ASSERT_TRUE(data) << id.hex() << ": " << data.error().message();
      EXPECT_EQ(data->size(), container->chunks.at(id).length);
      auto digest = blake3(*data);
      EXPECT_EQ(Bytes(digest.begin(), digest.begin() + 20), meta) << id.hex();
      if (id.type() == static_cast<std::uint8_t>(ChunkType::ExportBundleData)) package_chunks.insert(id.id());
    }

    const ChunkId header_id = ChunkId::make(container->container_id, ChunkType::ContainerHeader);
    if (path.stem() == "global") {
      EXPECT_EQ(container->container_id, kInvalidContainerId);
      EXPECT_FALSE(container->has_chunk(header_id));
      continue;
    }
    EXPECT_EQ(container->container_id, hash_lower_utf16(path.stem().string()));
    if (!container->has_chunk(header_id)) continue;
    auto imports = container->read_container_header();
    ASSERT_TRUE(imports) << imports.error().message();
    std::set<std::uint64_t> header_packages;
    for (const auto& [package, list] : *imports) header_packages.insert(package);
    EXPECT_EQ(header_packages, package_chunks);
    ++headers_seen;
  }
  // At least one fixture must have reached the header comparison.
  EXPECT_GT(headers_seen, 0);
}

}  // namespace
}  // namespace kdx
