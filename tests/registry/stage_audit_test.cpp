/*
 * Runs audit_zen_packages over small in-memory containers. A Chunks builder lays out one block per
 * chunk, MemoryUcas serves its .ucas bytes, and CopyCodec decompresses by copying. The tests cover
 * forbidden words in NameMaps and raw UTF-16 text, the size limit on non-Zen chunks, and
 * ContainerHeader package ids checked against an allowed set. They also cover the cap on block
 * bytes read and malformed block tables. Every failure message begins with the shared prefix L.
 */
#include "registry/stage_audit.hpp"

#include <gtest/gtest.h>

#include "support/heap_peak.hpp"
#include "support/stage_container.hpp"

namespace kdx {
namespace {

// The words the audit searches for, in lower case; when a name holds several, the one earlier in
// this list is reported.
constexpr std::array<std::string_view, 8> WORDS = {
    "executeconsolecommand", "launchurl", "fplatformprocess", "createproc",
    "pythonscriptplugin",    "luamachine", "webbrowser",      "httpmodule"};

class MemoryUcas final : public UcasSource {
 public:
  explicit MemoryUcas(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  RegistryResult<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // A read running past the end of the stored bytes fails with an I/O error and copies nothing.
    if (offset + out.size() > bytes_.size()) return tl::unexpected(RegistryError{RegistryError::Kind::Io, "past end", {}});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  Bytes bytes_;
};

// "Decompresses" by copying the stored bytes; counts the states made.
class CopyCodec final : public BlockCodec {
 public:
  mutable int states = 0;
  // Counts every state created; the counter is mutable because create_state is const.
  tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
    ++states;
    return std::make_unique<State>();
  }

 private:
  struct State final : BlockDecompressor {
    tl::expected<std::size_t, std::string> decompress(std::span<const std::uint8_t> stored,
                                                       std::span<std::uint8_t> out) override {
      // Copies as many stored bytes as fit but reports the full output length, so any output
      // beyond the stored bytes is left as it was.
      std::copy_n(stored.begin(), std::min(stored.size(), out.size()), out.begin());
      return out.size();
    }
  };
};

// A container of chunks, each stored as one block (or with `method` for every block).
struct Chunks {
  StageUtocInfo info;
  Bytes ucas;

  Chunks() {
    info.compression_block_size = 0x10000;
    info.compression_methods = {"OODLE"};
  }
  void add(std::uint64_t id, ChunkType type, const Bytes& data, std::uint8_t method = 0) {
    // Each chunk gets the next block, so its uncompressed offset is that block's index times the
    // block size: the third chunk added starts at 2 × 0x10000 = 0x20000.
    std::uint64_t offset = info.compression_blocks.size() * std::uint64_t{info.compression_block_size};
    info.chunk_ids.push_back(ChunkId::make(id, type));
    info.offsets_and_lengths.push_back({offset, data.size()});
    // The block record holds its .ucas offset, equal stored and uncompressed sizes, and the method
    // index, where 1 selects the first name in compression_methods.
    info.compression_blocks.push_back(
        {ucas.size(), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size()), method});
    ucas.insert(ucas.end(), data.begin(), data.end());
  }
  // Returns ok or the error message, and copies the counts out only on success.
  std::string audit(const std::set<std::uint64_t>& allowed = {}, AuditCounts* counts = nullptr) const {
    MemoryUcas source(ucas);
    CopyCodec codec;
    auto r = audit_zen_packages(info, source, allowed, WORDS, codec);
    if (r && counts) *counts = *r;
    return r ? "ok" : r.error().message();
  }
};

const std::string L = "unsupported game version or unrecognized stock DataTable layout: ";

// Writes a ContainerHeader with a fixed leading word, the value 5 and a zero 64-bit field. The id
// count and ids follow, then a byte length of 16 per id and that many zero bytes as store entries.
Bytes header_chunk(const std::vector<std::uint64_t>& ids) {
  Bytes out;
  push_u32_le(out, 0x496F436E);
  push_u32_le(out, 5);
  push_u64_le(out, 0);
  push_u32_le(out, static_cast<std::uint32_t>(ids.size()));
  for (auto id : ids) push_u64_le(out, id);
  push_u32_le(out, static_cast<std::uint32_t>(16 * ids.size()));
  out.insert(out.end(), 16 * ids.size(), 0);  // store entries without imports
  return out;
}

// Two packages, one with a wide NameMap and stored under method 1, give two name maps, three names
// and two package ids; an empty container also passes.
TEST(StageAudit, CleanContainerPassesWithCounts) {
  Chunks c;
  c.add(7, ChunkType::ExportBundleData, test::zen_package({"Stage", "World"}));
  c.add(8, ChunkType::ExportBundleData, test::zen_package({"Wide"}, true), 1);
  c.add(0xC0, ChunkType::ContainerHeader, header_chunk({7, 8}));
  AuditCounts counts;
  EXPECT_EQ(c.audit({7, 8}, &counts), "ok");
  EXPECT_EQ(counts.name_maps, 2u);
  EXPECT_EQ(counts.names, 3u);
  EXPECT_EQ(counts.package_ids, 2u);
  EXPECT_EQ(Chunks().audit(), "ok");
}

TEST(StageAudit, ForbiddenNamesAndSinks) {
  struct Case {
    std::string name;
    Bytes chunk;
    std::string message;
  };
  // Fifty filler bytes, then LaunchURL as UTF-16LE in 18 bytes, padded to 75. This is no Zen
  // package, so only the raw sink scan can find the word.
  Bytes utf16_sink(50, 'x');
  for (char ch : std::string("LaunchURL")) utf16_sink.insert(utf16_sink.end(), {static_cast<std::uint8_t>(ch), 0});
  utf16_sink.resize(75, 'x');
  Bytes non_zen_ok(4096, 'z');
  Bytes non_zen_big(4097, 'z');
  const Case cases[] = {
      {"narrow", test::zen_package({"ok", "My_ExecuteConsoleCommand_X"}),
       "forbidden dangerous symbol 'executeconsolecommand' found in Zen package chunk #0 NameMap entry "
       "'my_executeconsolecommand_x'"},
      {"wide", test::zen_package({"HTTPModule"}, true),
       "forbidden dangerous symbol 'httpmodule' found in Zen package chunk #0 NameMap entry 'httpmodule'"},
      {"first listed word wins", test::zen_package({"webbrowser_launchurl"}),
       "forbidden dangerous symbol 'launchurl' found in Zen package chunk #0 NameMap entry 'webbrowser_launchurl'"},
      {"raw utf16 sink", utf16_sink, "dangerous execution sink 'launchurl' detected in chunk #0"},
      {"short raw chunk", Bytes(75, 'q'), "ok"},
      {"non-zen small", non_zen_ok, "ok"},
      {"non-zen large", non_zen_big, "unparseable non-Zen ExportBundleData chunk #0 (4097 bytes) rejected by sandbox"},
  };
  for (const auto& c : cases) {
    Chunks chunks;
    chunks.add(1, ChunkType::ExportBundleData, c.chunk);
    EXPECT_EQ(chunks.audit(), c.message == "ok" ? "ok" : L + c.message) << c.name;
  }
}

TEST(StageAudit, VersionedPackageFoundBySearch) {
  Bytes package = test::zen_package({"CreateProcess"});
  // Versioned: word 0 set, the count at 68 points nowhere useful; the NameMap at 60 is found by search.
  patch_u32_le(package, 0, 1);
  Chunks c;
  c.add(1, ChunkType::ExportBundleData, package);
  EXPECT_EQ(c.audit(), L + "forbidden dangerous symbol 'createproc' found in Zen package chunk #0 NameMap entry 'createprocess'");
}

TEST(StageAudit, ContainerHeaderIdsMustBeIndexed) {
  Chunks c;
  c.add(0xC0, ChunkType::ContainerHeader, header_chunk({0x12, 0x34}));
  // 0x34 is listed by the header but missing from the allowed set.
  EXPECT_EQ(c.audit({0x12}), L + "ContainerHeader references unindexed or disallowed PackageId 0x0000000000000034");
}

TEST(StageAudit, EveryIdTheHeaderListsIsChecked) {
  // The second id has no store entry, so the import map leaves it out; the header still lists it.
  Bytes header = header_chunk({7});
  // Keeps the first 16 bytes, writes a count of 2 and both ids, then resumes at byte 28 of the
  // original, past its count and single id. That leaves one store entry for two ids.
  Bytes listed(header.begin(), header.begin() + 16);
  push_u32_le(listed, 2);
  push_u64_le(listed, 7);
  push_u64_le(listed, 0x35E74D8EA03B6859);
  listed.insert(listed.end(), header.begin() + 28, header.end());
  Chunks c;
  c.add(0xC0, ChunkType::ContainerHeader, listed);
  EXPECT_EQ(c.audit({7}), L + "ContainerHeader references unindexed or disallowed PackageId 0x35e74d8ea03b6859");
  EXPECT_EQ(c.audit({7, 0x35E74D8EA03B6859}), "ok");
}

TEST(StageAudit, ChunksReadingTheSameDataAgainStopAtTheWorkLimit) {
  // 2,000 TOC entries over one 4 MiB package whose summary asks for all of it: each would read it
  // whole, so the audit stops once it has read its limit of 64 MiB plus 8 times the .ucas.
  constexpr std::uint32_t kPackage = 4 << 20;
  Bytes package = test::zen_package({"Stage"});
  package.resize(kPackage, 0);
  patch_u32_le(package, 24, kPackage);
  Chunks c;
  c.add(1, ChunkType::ExportBundleData, package);
  for (std::uint64_t id = 2; id <= 2000; ++id) {
    c.info.chunk_ids.push_back(ChunkId::make(id, ChunkType::ExportBundleData));
    c.info.offsets_and_lengths.push_back(c.info.offsets_and_lengths[0]);
  }
  test::HeapPeak peak;
  EXPECT_EQ(c.audit(), L + "stage container audit stopped after reading 104857600 block bytes (its limit is 100663296)");
  // The peak heap check runs only where HeapPeak can measure.
  if (test::HeapPeak::measures()) { EXPECT_LT(peak.bytes(), 32u << 20); }
}

TEST(StageAudit, ChunkFarIntoAHugeBlockHoldsOnlyWhatItAsksFor) {
  // A chunk 4 GiB into its block, over blocks that all store the same 16 MiB: the skipped bytes
  // are dropped as they arrive, and the work limit ends the reading long before the chunk starts.
  constexpr std::uint32_t kBlock = 0xFFFFFF;
  Chunks c;
  // With a block size of 0xFFFFFFFF the chunk at 0xFFFFFF00 falls in block 0, and all 300 blocks
  // point at the same stored bytes at offset 0.
  c.info.compression_block_size = 0xFFFFFFFF;
  c.info.chunk_ids = {ChunkId::make(1, ChunkType::ExportBundleData)};
  c.info.offsets_and_lengths = {{0xFFFFFF00, 100}};
  c.info.compression_blocks.assign(300, {0, kBlock, kBlock, 0});
  c.ucas.assign(kBlock, 'a');
  test::HeapPeak peak;
  // The limit is 64 MiB + 8 × 0xFFFFFF = 201326584; 13 block reads of 0xFFFFFF bytes reach
  // 218103795 and stop.
  EXPECT_EQ(c.audit(), L + "stage container audit stopped after reading 218103795 block bytes (its limit is 201326584)");
  if (test::HeapPeak::measures()) { EXPECT_LT(peak.bytes(), 48u << 20); }
}

TEST(StageAudit, BlockReads) {
  Chunks unknown_method;
  unknown_method.add(1, ChunkType::ExportBundleData, Bytes(10, 'a'), 2);
  // Method 2 lies past the one-name list, so the message shows an empty method name.
  EXPECT_EQ(unknown_method.audit(), L + "unsupported compression method ''");

  Chunks zlib;
  zlib.info.compression_methods = {"zlib"};
  zlib.add(1, ChunkType::ExportBundleData, Bytes(10, 'a'), 1);
  EXPECT_EQ(zlib.audit(), L + "unsupported compression method 'zlib'");

  // A block that claims bytes beyond the .ucas entry never reads past it.
  Chunks outside;
  outside.add(1, ChunkType::ExportBundleData, Bytes(100, 'a'));
  // Moving the 100-byte block to offset 50 makes it end at 150 in a 100-byte .ucas.
  outside.info.compression_blocks[0].offset = 50;
  EXPECT_EQ(outside.audit(), L + "utoc block 0 lies outside the .ucas data");

  Chunks missing_block;
  missing_block.add(1, ChunkType::ExportBundleData, Bytes(100, 'a'));
  missing_block.info.compression_blocks.clear();
  EXPECT_EQ(missing_block.audit(), L + "utoc block index out of bounds");
}

TEST(StageAudit, SinkScanAndUnits) {
  // Matching ignores case and position: the upper-case word after a leading x is found.
  EXPECT_EQ(scan_chunk_for_sinks(Bytes{'x', 'L', 'U', 'A', 'M', 'A', 'C', 'H', 'I', 'N', 'E'}, WORDS), "luamachine");
  EXPECT_EQ(scan_chunk_for_sinks(Bytes{}, WORDS), std::nullopt);
  // Bytes pair low byte first into units; the lone surrogate 0xD800 is kept and the trailing odd
  // byte is dropped.
  EXPECT_EQ(collect_utf16le_units(Bytes{0x41, 0x00, 0x00, 0xD8, 0x7}), (std::vector<std::uint16_t>{0x41, 0xD800}));
}

}  // namespace
}  // namespace kdx
