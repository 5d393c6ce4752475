/*
 * Tests IoStoreContainer against utoc files built by UtocFixture in a temporary folder. open and
 * decode check the header and read the tables. read_chunk maps a chunk's offset and length onto
 * compression blocks, fetches each block's stored bytes from the ucas or a partition sibling, and
 * passes compressed blocks to a BlockCodec. parse_container_header turns a header chunk into a
 * package import map. StandInCodec supplies decompression that can be made to fail or come up
 * short, and HeapPeak bounds memory where it can measure. Failures are checked by exact message
 * with the kLayout prefix, or by error kind.
 */
#include "registry/iostore.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/oodle.hpp"
#include "support/heap_peak.hpp"
#include "support/temp_dir.hpp"
#include "support/utoc_builder.hpp"

namespace kdx {
namespace {

using test::UtocFixture;

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counting bytes from start, wrapping past 255.
Bytes iota_bytes(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

const ChunkId kPackage = ChunkId::make(0x1122334455667788ULL, ChunkType::ExportBundleData);
const ChunkId kOther = ChunkId::make(0x99, ChunkType::ExportBundleData);

// A stand-in for the Oodle runtime: "decompresses" by cycling the stored bytes XOR 0x5A over the
// output, and can be told to fail or to come up short.
class StandInCodec final : public BlockCodec {
 public:
  // Fill expands the stored bytes, Fail returns an error, and Short claims only half the output.
  enum class Mode { Fill, Fail, Short };
  explicit StandInCodec(Mode mode = Mode::Fill) : mode_(mode) {}
  // Counted through the const create_state, hence mutable; it shows how many decompressor states
  // one read makes.
  mutable int states_created = 0;

  tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override {
    ++states_created;
    return std::make_unique<State>(mode_);
  }

  // Computes out[i] = stored[i mod stored size] XOR 0x5A. For 10 stored bytes and size 64, out[10]
  // uses stored[0] again. stored must not be empty.
  static Bytes expand(std::span<const std::uint8_t> stored, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = stored[i % stored.size()] ^ 0x5A;
    return out;
  }

 private:
  struct State final : BlockDecompressor {
    explicit State(Mode mode) : mode(mode) {}
    Mode mode;
    tl::expected<std::size_t, std::string> decompress(std::span<const std::uint8_t> stored,
                                                       std::span<std::uint8_t> out) override {
      if (mode == Mode::Fail) return tl::unexpected(std::string("corrupt stream"));
      // Reports fewer bytes than were asked for and leaves the rest of out as it was; the reader
      // must treat this as a failure.
      if (mode == Mode::Short) return out.size() / 2;
      Bytes expanded = expand(stored, out.size());
      std::copy(expanded.begin(), expanded.end(), out.begin());
      return out.size();
    }
  };
  Mode mode_;
};

class IoStoreReader : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path utoc_path = dir / "pak.utoc";
  std::filesystem::path ucas_path = dir / "pak.ucas";

  // Writes the fixture as pak.utoc and opens it. On failure the test is marked failed and an empty
  // container comes back so the test can go on.
  IoStoreContainer open(const UtocFixture& fixture) {
    write_file(utoc_path, fixture.build());
    auto container = IoStoreContainer::open(utoc_path);
    EXPECT_TRUE(container) << container.error().message();
    return container ? *container : IoStoreContainer{};
  }
  // Writes the bytes as pak.utoc and returns the error message that open must give, or an empty
  // string if open succeeded.
  std::string open_error(std::span<const std::uint8_t> utoc) {
    write_file(utoc_path, utoc);
    auto container = IoStoreContainer::open(utoc_path);
    EXPECT_FALSE(container);
    return container ? std::string() : container.error().message();
  }
};

constexpr const char* kLayout = "unsupported game version or unrecognized stock DataTable layout: ";

TEST_F(IoStoreReader, EmptyContainerOpensWithoutChunks) {
  UtocFixture fixture;
  fixture.header.container_id = 42;
  auto bytes = fixture.build();
  bytes.resize(kUtocHeaderSize);  // nothing after the header has to be present
  write_file(utoc_path, bytes);
  auto container = IoStoreContainer::open(utoc_path);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_TRUE(container->chunks.empty());
  EXPECT_EQ(container->container_id, 42u);
  // The ucas path is the utoc path with its extension swapped.
  EXPECT_EQ(container->ucas_path, ucas_path);
  EXPECT_FALSE(container->has_chunk(kPackage));
  auto read = container->read_chunk(kPackage);
  ASSERT_FALSE(read);
  // Reading an id the TOC lacks is an error naming the chunk in hex, not an empty read.
  EXPECT_EQ(read.error().message(), std::string(kLayout) + "missing expected chunk 887766554433221100000001");
}

TEST_F(IoStoreReader, OpenRejectsBrokenHeadersInOrder) {
  auto header_with = [](auto change) {
    UtocFixture fixture;
    change(fixture.header);
    return fixture.build();
  };
  Bytes short_file = UtocFixture{}.build();
  // One byte short of the 144-byte header.
  short_file.resize(143);
  Bytes bad_magic = UtocFixture{}.build();
  bad_magic[0] = 'x';
  Bytes truncated = UtocFixture{}.build();
  UtocFixture one_block;
  // One default block entry makes the body need 12 bytes after the header; cutting the file at 11
  // leaves it one byte short.
  one_block.blocks.push_back({});
  Bytes truncated_blocks = one_block.build();
  truncated_blocks.resize(kUtocHeaderSize + 11);
  Bytes overflow = header_with([](UtocHeader&) {});
  // Counts so large that the method names end past 2^64.
  patch_u32_le(overflow, 24, 0xFFFFFFFF);
  patch_u32_le(overflow, 36, 0xFFFFFFFF);
  patch_u32_le(overflow, 40, 0xFFFFFFFF);
  Bytes names_missing = header_with([](UtocHeader&) {});
  // One method name is claimed, with no bytes after the header to hold it.
  patch_u32_le(names_missing, 36, 1);

  struct Case {
    const char* name;
    Bytes utoc;
    std::string phrase;
  };
  const Case cases[] = {
      {"short", short_file, "utoc shorter than 144-byte header"},
      {"magic", bad_magic, "invalid utoc magic"},
      {"version", header_with([](UtocHeader& h) { h.version = 7; }), "unsupported utoc version 7 (expected 8)"},
      {"header size", header_with([](UtocHeader& h) { h.header_size = 145; }),
       "unexpected utoc header_size=145 block_entry_size=12 compression_block_size=65536"},
      {"block entry size", header_with([](UtocHeader& h) { h.block_entry_size = 16; }),
       "unexpected utoc header_size=144 block_entry_size=16 compression_block_size=65536"},
      {"block size", header_with([](UtocHeader& h) { h.compression_block_size = 0; }),
       "unexpected utoc header_size=144 block_entry_size=12 compression_block_size=0"},
      {"overflow", overflow, "utoc offset overflow"},
      {"blocks", truncated_blocks, "truncated utoc body"},
      {"method names", names_missing, "truncated utoc body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error(c.utoc), kLayout + c.phrase);
  }
}

TEST_F(IoStoreReader, OnlyTheHeaderAndTheTablesBeforeTheDirectoryIndexAreRead) {
  if (!test::HeapPeak::measures()) GTEST_SKIP() << "memory is measured in sanitized builds only";
  constexpr std::uint64_t kLarge = 512ull << 20;  // sparse: no disk space taken
  // A broken header is refused before anything past it is read.
  write_file(utoc_path, Bytes(kUtocHeaderSize, 0));
  // Only the header is real and the rest of the 512 MiB is a hole, so a reader that loaded the
  // whole file would break the 1 MiB peak below.
  std::filesystem::resize_file(utoc_path, kLarge);
  {
    test::HeapPeak peak;
    EXPECT_EQ(IoStoreContainer::open(utoc_path).error().message(), std::string(kLayout) + "invalid utoc magic");
    EXPECT_LT(peak.bytes(), 1u << 20);
  }
  // A sound container with a huge directory index after its tables: the index is never read.
  UtocFixture fixture;
  fixture.entries.push_back({kPackage, {0, 4}});
  // The tables need one entry and one block; the sparse tail after them takes the place of a large
  // directory index.
  fixture.blocks.push_back({0, 4, 4, 0});
  write_file(utoc_path, fixture.build());
  std::filesystem::resize_file(utoc_path, kLarge);
  test::HeapPeak peak;
  auto container = IoStoreContainer::open(utoc_path);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_TRUE(container->has_chunk(kPackage));
  EXPECT_LT(peak.bytes(), 1u << 20);
}

TEST_F(IoStoreReader, TablesBeyondTheBoundAreRefusedUnread) {
  // Four million entries take 88 MB of tables, present in a sparse file.
  UtocFixture fixture;
  Bytes utoc = fixture.build();
  patch_u32_le(utoc, 24, 4'000'000);
  write_file(utoc_path, utoc);
  std::filesystem::resize_file(utoc_path, kUtocHeaderSize + 22ull * 4'000'000);
  // The bound is passed explicitly. 144 + 22 × 4,000,000 = 88,000,144 bytes is over kMaxUtocBytes,
  // which the message shows as 67,108,864, so open refuses before reading the tables.
  auto bounded = IoStoreContainer::open(utoc_path, kMaxUtocBytes);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().message(), std::string(kLayout) + "utoc tables exceed 67108864 bytes");
}

TEST_F(IoStoreReader, MissingUtocIsAnIoError) {
  auto container = IoStoreContainer::open(dir / "absent.utoc");
  ASSERT_FALSE(container);
  EXPECT_EQ(container.error().kind, RegistryError::Kind::Io);
}

TEST_F(IoStoreReader, RepeatedChunkIdKeepsItsLastEntryAndFlagsAreNotJudged) {
  UtocFixture fixture;
  // The reader does not act on these flags, so the chunk still reads as plain bytes.
  fixture.header.container_flags = CONTAINER_FLAG_ENCRYPTED | CONTAINER_FLAG_INDEXED;
  // kPackage appears twice and the map keeps the later entry, {0, 7}, so the read returns seven
  // bytes of the eight-byte block.
  fixture.entries = {{kPackage, {0, 4}}, {kOther, {0, 2}}, {kPackage, {0, 7}}};
  fixture.blocks = {{0, 8, 8, 0}};
  write_file(ucas_path, iota_bytes(8));
  auto container = open(fixture);
  EXPECT_EQ(container.chunks.size(), 2u);
  EXPECT_EQ(container.chunks.at(kPackage), (OffsetAndLength{0, 7}));
  EXPECT_EQ(*container.read_chunk(kPackage), iota_bytes(7));
}

TEST_F(IoStoreReader, ZeroLengthChunkAtABlockBoundaryNeedsNoUcas) {
  UtocFixture fixture;
  // Offset 0x10000 is exactly one 65536-byte block in. With length 0, no block and no ucas file is
  // touched.
  fixture.entries = {{kPackage, {0x10000, 0}}};
  auto container = open(fixture);
  auto read = container.read_chunk(kPackage);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->empty());
}

TEST_F(IoStoreReader, ChunkInsideABlockLosesTheSkipAndSpansLaterBlocks) {
  UtocFixture fixture;
  fixture.header.compression_block_size = 16;
  // Block 1 is stored with a smaller uncompressed size: its stored bytes still count whole.
  fixture.blocks = {{0, 16, 16, 0}, {16, 16, 4, 0}, {32, 16, 16, 0}};
  // With 16-byte blocks, offset 5 starts 5 bytes into block 0. The 30 bytes take 11 from block 0,
  // all 16 stored bytes of block 1, and 3 from block 2, so the read equals ucas bytes 5 to 35.
  fixture.entries = {{kPackage, {5, 30}}};
  Bytes ucas = iota_bytes(48);
  write_file(ucas_path, ucas);
  auto container = open(fixture);
  auto read = container.read_chunk(kPackage);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, Bytes(ucas.begin() + 5, ucas.begin() + 35));
}

TEST_F(IoStoreReader, OodleBlocksGoThroughOneCodecStatePerRead) {
  UtocFixture fixture;
  fixture.header.compression_block_size = 64;
  fixture.methods = {"Zlib", "OoDlE"};
  // Blocks are {ucas offset, stored size, uncompressed size, method}. Method 0 reads the stored
  // bytes as they are, and method i names methods[i - 1], here OoDlE for method 2, matched
  // regardless of case.
  fixture.blocks = {{0, 10, 64, 2}, {10, 8, 64, 0}, {18, 6, 40, 2}};
  // 112 = 64 + 8 + 40, the sum of the blocks' uncompressed sizes.
  fixture.entries = {{kPackage, {0, 64 + 8 + 40}}};
  Bytes ucas = iota_bytes(24, 100);
  write_file(ucas_path, ucas);
  auto container = open(fixture);
  StandInCodec codec;
  auto read = container.read_chunk(kPackage, codec);
  ASSERT_TRUE(read) << read.error().message();
  Bytes expected = StandInCodec::expand(std::span(ucas).subspan(0, 10), 64);
  push_bytes(expected, std::span(ucas).subspan(10, 8));
  push_bytes(expected, StandInCodec::expand(std::span(ucas).subspan(18, 6), 40));
  EXPECT_EQ(*read, expected);
  // Blocks 0 and 2 share the one decompressor state that this read created.
  EXPECT_EQ(codec.states_created, 1);
}

TEST_F(IoStoreReader, MethodNamesOtherThanOodleAreRefused) {
  struct Case {
    std::uint8_t method;
    std::string message;
  };
  const Case cases[] = {
      {1, "unsupported compression method 'zlib'"},
      {3, "unsupported compression method ''"},  // beyond the name table
  };
  // Method 1 names zlib, which is refused; method 3 lies past both names and reads as an empty
  // name.
  for (const auto& c : cases) {
    UtocFixture fixture;
    fixture.methods = {"zlib", "oodle"};
    fixture.blocks = {{0, 4, 16, c.method}};
    fixture.entries = {{kPackage, {0, 16}}};
    write_file(ucas_path, iota_bytes(4));
    auto container = open(fixture);
    StandInCodec codec;
    auto read = container.read_chunk(kPackage, codec);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), kLayout + c.message);
  }
}

TEST_F(IoStoreReader, DecompressionFailuresAreReportedNeverZeros) {
  UtocFixture fixture;
  fixture.methods = {"oodle"};
  // Block 0 is stored raw. Block 1 has method 1, oodle, and expands 4 stored bytes to 32, so the
  // errors name block 1.
  fixture.blocks = {{0, 4, 4, 0}, {4, 4, 32, 1}};
  fixture.entries = {{kPackage, {0, 36}}};
  write_file(ucas_path, iota_bytes(8));
  auto container = open(fixture);

  struct Case {
    StandInCodec::Mode mode;
    std::string message;
  };
  // Short yields 16 of the 32 bytes; that must be an error rather than a block padded out with
  // zeros.
  const Case cases[] = {
      {StandInCodec::Mode::Fail, "decompression error: Oodle decompression failed at block 1: corrupt stream"},
      {StandInCodec::Mode::Short,
       "decompression error: Oodle decompression failed at block 1: the block decompressed to 16 of its 32 bytes"},
  };
  for (const auto& c : cases) {
    auto read = container.read_chunk(kPackage, StandInCodec(c.mode));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, RegistryError::Kind::Decompression);
    EXPECT_EQ(read.error().message(), c.message);
  }
}

TEST_F(IoStoreReader, WithoutAnOodleRuntimeCompressedBlocksFailClearly) {
  UtocFixture fixture;
  fixture.methods = {"oodle"};
  fixture.blocks = {{0, 4, 32, 1}};
  fixture.entries = {{kPackage, {0, 32}}};
  write_file(ucas_path, iota_bytes(4));
  auto container = open(fixture);
  test::TempDir empty_folder;
  // OodleCodec looks for the runtime in the folder it is given, and an empty folder has none.
  auto read = container.read_chunk(kPackage, OodleCodec(empty_folder.path()));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, RegistryError::Kind::Decompression);
  EXPECT_NE(read.error().message().find("Oodle decompression failed at block 0: no Oodle runtime"), std::string::npos)
      << read.error().message();
  // A runtime file that is not a loadable library is refused with the loader's reason.
#ifdef _WIN32
  write_file(empty_folder / "oo2core_9_win64.dll", iota_bytes(16));
#else
  // 16 counting bytes under the runtime's file name: the file is found but cannot be loaded.
  write_file(empty_folder / "liboo2corelinux64.so.9", iota_bytes(16));
#endif
  read = container.read_chunk(kPackage, OodleCodec(empty_folder.path()));
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message().find("cannot load the Oodle runtime"), std::string::npos) << read.error().message();
}

TEST_F(IoStoreReader, PartitionsPlaceBlocksInSiblingFiles) {
  Bytes base = iota_bytes(16, 0);
  Bytes part2(600, 0);
  // Marks 8 bytes at offset 500 of the second partition file.
  for (int i = 0; i < 8; ++i) part2[500 + i] = static_cast<std::uint8_t>(0xC0 + i);
  write_file(ucas_path, base);
  write_file(dir / "pak_s2.ucas", part2);

  struct Case {
    std::uint64_t partition_size;
    std::uint64_t block_offset;
    Bytes expected;
  };
  // With partition size 1000, block offset 2500 falls in partition 2 at offset 500 and is read
  // from pak_s2.ucas. Offset 8 stays in the base ucas, and sizes 0 and kSinglePartition also keep
  // offset 8 there.
  const Case cases[] = {
      {1000, 2500, Bytes(part2.begin() + 500, part2.begin() + 508)},
      {1000, 8, Bytes(base.begin() + 8, base.begin() + 16)},
      {0, 8, Bytes(base.begin() + 8, base.begin() + 16)},
      {kSinglePartition, 8, Bytes(base.begin() + 8, base.begin() + 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partition_size);
    UtocFixture fixture;
    fixture.header.partition_size = c.partition_size;
    fixture.blocks = {{c.block_offset, 8, 8, 0}};
    fixture.entries = {{kPackage, {0, 8}}};
    auto read = open(fixture).read_chunk(kPackage);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, c.expected);
  }
}

TEST(IoStoreContainerByHand, ZeroBlockSizeIsRefusedNotDividedBy) {
  // A default container has block size 0, which read_chunk must refuse before dividing a chunk
  // offset by it.
  IoStoreContainer container;
  container.chunks[kPackage] = {0, 4};
  auto read = container.read_chunk(kPackage);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), std::string(kLayout) + "compression block size 0");
}

TEST_F(IoStoreReader, UcasEndingInsideABlockIsAnIoError) {
  UtocFixture fixture;
  fixture.blocks = {{0, 16, 16, 0}};
  fixture.entries = {{kPackage, {0, 16}}};
  // The block needs 16 stored bytes, but the ucas has only 10.
  write_file(ucas_path, iota_bytes(10));
  auto read = open(fixture).read_chunk(kPackage);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, RegistryError::Kind::Io);
}

TEST_F(IoStoreReader, HugeLengthFieldAsksOnlyForWhatTheBlocksHold) {
  UtocFixture fixture;
  fixture.blocks = {{0, 16, 16, 0}};
  fixture.entries = {{kPackage, {0, 0xFFFFFFFFFFULL}}};  // a terabyte claimed, 16 bytes backed
  write_file(ucas_path, iota_bytes(16));
  auto read = open(fixture).read_chunk(kPackage);
  ASSERT_FALSE(read);
  // The reader finds the block table runs out instead of sizing a buffer to the claimed length.
  EXPECT_EQ(read.error().message(), std::string(kLayout) + "block index out of bounds");
}

TEST_F(IoStoreReader, ChunkFarIntoAHugeBlockHoldsOnlyWhatItAsksFor) {
  // The chunk starts 256 MiB into its block, past 256 blocks that all store the same MiB: the
  // skipped bytes are dropped as they arrive instead of gathered first.
  constexpr std::uint32_t kMiB = 1 << 20;
  UtocFixture fixture;
  fixture.header.compression_block_size = 256 * kMiB;
  // 300 raw blocks of 1 MiB each, all stored from ucas offset 0.
  fixture.blocks.assign(300, {0, kMiB, kMiB, 0});
  // Skipping 256 MiB - 16 bytes consumes 255 whole blocks and all but 16 bytes of the next, so the
  // chunk is the last 16 bytes of the ucas MiB followed by its first 16.
  fixture.entries = {{kPackage, {256 * kMiB - 16, 32}}};
  Bytes ucas = iota_bytes(kMiB);
  write_file(ucas_path, ucas);
  auto container = open(fixture);
  test::HeapPeak peak;
  auto read = container.read_chunk(kPackage);
  ASSERT_TRUE(read) << read.error().message();
  Bytes expected(ucas.end() - 16, ucas.end());
  expected.insert(expected.end(), ucas.begin(), ucas.begin() + 16);
  EXPECT_EQ(*read, expected);
  // A peak under 4 MiB means only a few blocks are held at a time, not the 256 MiB that is
  // skipped.
  if (test::HeapPeak::measures()) { EXPECT_LT(peak.bytes(), 4u * kMiB); }
}

TEST_F(IoStoreReader, OnlyTheMethodNamesABlockCanNameAreKept) {
  UtocFixture fixture;
  fixture.header.compression_method_name_length = 1;
  Bytes utoc = fixture.build();  // no tables after the header: the method names go at its end
  constexpr std::uint32_t kNames = 4'000'000;
  // Four million one-byte names, each the letter x.
  utoc.resize(utoc.size() + kNames, 'x');
  patch_u32_le(utoc, 36, kNames);
  test::HeapPeak peak;
  auto container = IoStoreContainer::decode(utoc, utoc_path);
  ASSERT_TRUE(container) << container.error().message();
  // Only kMaxUsableMethodNames names are kept, and the peak under 1 MiB shows the rest are never
  // gathered.
  EXPECT_EQ(container->compression_methods, std::vector<std::string>(kMaxUsableMethodNames, "x"));
  if (test::HeapPeak::measures()) { EXPECT_LT(peak.bytes(), 1u << 20); }
}

// Builds a header chunk: signature, version, id, package ids, the store entries size and the
// store bytes given.
Bytes header_chunk(std::vector<std::uint64_t> ids, const Bytes& store, std::uint32_t signature = kContainerHeaderSignature) {
  Bytes out;
  push_u32_le(out, signature);
  // Version 5 and container id 7 are fixed. The store size that follows counts bytes, not entries.
  push_u32_le(out, 5);
  push_u64_le(out, 7);
  push_u32_le(out, static_cast<std::uint32_t>(ids.size()));
  for (auto id : ids) push_u64_le(out, id);
  push_u32_le(out, static_cast<std::uint32_t>(store.size()));
  push_bytes(out, store);
  return out;
}

// A 16-byte store entry: the import count, the offset to the imported ids, then 8 zero bytes.
Bytes store_entry(std::uint32_t count, std::uint32_t offset) {
  Bytes e;
  push_u32_le(e, count);
  push_u32_le(e, offset);
  push_u64_le(e, 0);
  return e;
}

TEST(ContainerHeader, ParsesImportListsAndToleratesShortStores) {
  Bytes store = store_entry(2, 48);           // package A: two ids after the three entries
  push_bytes(store, store_entry(0, 0));       // package B: none
  push_bytes(store, store_entry(1, 1000));    // package C: array past the store -> empty
  push_u64_le(store, 0xAAAA);
  push_u64_le(store, 0xBBBB);
  // Offsets count from the start of their own entry. A, at 0 with offset 48, reaches the first id;
  // C, at 32 with offset 1000, points past the store and yields an empty list rather than an
  // error.
  auto map = parse_container_header(header_chunk({1, 2, 3}, store));
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(*map, (PackageImportMap{{1, {0xAAAA, 0xBBBB}}, {2, {}}, {3, {}}}));

  map = parse_container_header(header_chunk({5, 6}, store_entry(0, 0)));  // package 6 has no entry
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (PackageImportMap{{5, {}}}));
  // The header still lists package 6, which is what a mounting game sees.
  EXPECT_EQ(container_header_package_ids(header_chunk({5, 6}, store_entry(0, 0))), (std::vector<std::uint64_t>{5, 6}));

  Bytes twice = store_entry(0, 0);
  // The entry at store offset 16 with offset 16 reaches 0xCCCC at offset 32.
  push_bytes(twice, store_entry(1, 16));
  push_u64_le(twice, 0xCCCC);
  // Package 9 is listed twice, and the later entry's list is the one kept.
  map = parse_container_header(header_chunk({9, 9}, twice));
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (PackageImportMap{{9, {0xCCCC}}}));
}

TEST(ContainerHeader, RejectsBrokenLayouts) {
  Bytes truncated_store = header_chunk({1}, store_entry(0, 0));
  // One byte short of the 16-byte store the header announces.
  truncated_store.pop_back();
  Bytes truncated_ids = header_chunk({1, 2}, {});
  // The 20 bytes of fixed fields plus 12 bytes hold one and a half of the two 8-byte ids.
  truncated_ids.resize(20 + 12);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string phrase;
  };
  // The short case is 19 bytes, one byte under the 20 bytes of fixed fields.
  const Case cases[] = {
      {"short", Bytes(19, 0), "container header too short"},
      {"signature", header_chunk({}, {}, 0x00ABCDEF), "unexpected container header signature 0xabcdef"},
      {"ids", truncated_ids, "truncated container header package ids"},
      {"store", truncated_store, "truncated container header store entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = parse_container_header(c.bytes);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().message(), kLayout + c.phrase);
  }
}

}  // namespace
}  // namespace kdx
