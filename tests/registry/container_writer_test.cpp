/*
 * Checks the container writer: the directory index, the container header, the chunk layout plan,
 * the fixed pak stub and a full three-file write. The helpers rebuild expected bytes by hand in
 * little-endian. Strings use a signed length that counts a terminating zero, then the text and the
 * zero. Tables use a 32-bit count followed by fixed-width entries. The merged write is compared
 * byte for byte with such a rebuild, then read back through IoStoreContainer, so writer and reader
 * must agree on the layout.
 */
#include "registry/container_writer.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <openssl/sha.h>
#endif

#include <fstream>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "registry/name_hash.hpp"
#include "support/temp_dir.hpp"

namespace kdx {
namespace {

// Marks an absent index in directory and file entries.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes filled(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  // Bytes that change with position and seed, so chunks of equal size still differ. Seed 1 gives
  // 1, 32, 63 and so on, wrapping at 256.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
  return b;
}

void push_fstring(Bytes& out, std::string_view text) {
  push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
  push_bytes(out, text_bytes(text));
  push_u8(out, 0);
}

// As the expected tables show, each entry is four words: name string, first child, next sibling
// and first file, with kNone where there is none.
void push_dirs(Bytes& out, std::initializer_list<std::array<std::uint32_t, 4>> dirs) {
  push_u32_le(out, static_cast<std::uint32_t>(dirs.size()));
  for (const auto& d : dirs)
    for (auto v : d) push_u32_le(out, v);
}

// Each entry is three words: name string, next file in the directory's chain, and the value given
// with the path.
void push_files(Bytes& out, std::initializer_list<std::array<std::uint32_t, 3>> files) {
  push_u32_le(out, static_cast<std::uint32_t>(files.size()));
  for (const auto& f : files)
    for (auto v : f) push_u32_le(out, v);
}

void push_strings(Bytes& out, std::initializer_list<std::string_view> strings) {
  push_u32_le(out, static_cast<std::uint32_t>(strings.size()));
  for (auto s : strings) push_fstring(out, s);
}

// One 24-byte meta entry: the first 20 bytes of the chunk's BLAKE3 digest, then four zero bytes.
Bytes meta_of(std::span<const std::uint8_t> chunk) {
  auto digest = blake3(chunk);
  Bytes meta(digest.begin(), digest.begin() + 20);
  meta.resize(24, 0);
  return meta;
}

TEST(DirectoryIndex, NewChildrenAndFilesGoToTheFrontOfTheirChains) {
  Bytes expected;
  // The index opens with the mount point string.
  push_fstring(expected, "../../../");
  // Directory 0 is the unnamed root. "UI" (entry 4) is Content's first child, with Data (3) as its
  // next sibling, because the later child goes in front. In the same way, Data's first file is 2
  // (C.uasset), whose next file is 0 (A.uasset).
  push_dirs(expected, {{kNone, 1, kNone, kNone}, {0, 2, kNone, kNone}, {1, 4, kNone, kNone}, {2, kNone, kNone, 2}, {4, kNone, 3, 1}});
  push_files(expected, {{3, kNone, 0}, {5, kNone, 1}, {6, 0, 2}});
  // Directory and file names share one table, interned in order of first use.
  push_strings(expected, {"acr", "Content", "Data", "A.uasset", "UI", "B.uasset", "C.uasset"});
  EXPECT_EQ(build_directory_index({{"acr/Content/Data/A.uasset", 0}, {"acr/Content/UI/B.uasset", 1}, {"acr/Content/Data/C.uasset", 2}}),
            expected);
}

TEST(DirectoryIndex, EmptyPiecesAreDroppedAndCaseIsKept) {
  Bytes expected;
  push_fstring(expected, "../../../");
  // Repeated, leading and trailing slashes leave no empty pieces. "///" has no pieces and adds
  // nothing, so its value 9 appears nowhere. "acr" and "ACR" are two directories because names
  // compare byte for byte.
  push_dirs(expected, {{kNone, 2, kNone, kNone}, {0, kNone, kNone, 0}, {2, kNone, 1, 1}});
  push_files(expected, {{1, kNone, 4}, {3, kNone, 5}});
  push_strings(expected, {"acr", "A.uasset", "ACR", "a.uasset"});
  EXPECT_EQ(build_directory_index({{"//acr//A.uasset", 4}, {"///", 9}, {"ACR/a.uasset/", 5}}), expected);
}

TEST(DirectoryIndex, InterningFindsExactBytesOnly) {
  DirIndexStrings table;
  // Returns the index of an identical string already in the table and appends anything else.
  EXPECT_EQ(intern_dir_index_string(table, "Data"), 0u);
  EXPECT_EQ(intern_dir_index_string(table, "data"), 1u);
  EXPECT_EQ(intern_dir_index_string(table, "Data"), 0u);
  EXPECT_EQ(table.strings, (std::vector<std::string>{"Data", "data"}));
}

TEST(ContainerHeaderWriter, EmptyHeaderIsSixtyFourBytes) {
  Bytes expected;
  push_u32_le(expected, 0x496F436E);
  push_u32_le(expected, 5);
  push_u64_le(expected, 0xABCDEF);
  push_u32_le(expected, 0);   // packages
  push_u32_le(expected, 0);   // store entries size
  expected.resize(expected.size() + 20, 0);
  push_u64_le(expected, 60);  // the soft references field sits at 60
  push_u64_le(expected, 4);
  // 24 + 20 + 8 + 8 + 4 = 64 bytes in all.
  push_u32_le(expected, 0);
  EXPECT_EQ(build_container_header(0xABCDEF, {}), expected);
}

TEST(ContainerHeaderWriter, PackagesAscendByIdWithTheirImportArrays) {
  // Input order 0x30, 0x10, 0x20, 0x10: the two 0x10 packages keep their input order.
  std::vector<MergedPackage> packages = {
      {"p/c", {0xC1}, {}, 0x30}, {"p/a", {0xA1, 0xA2}, {}, 0x10}, {"p/b", {}, {}, 0x20}, {"p/a2", {0xA3}, {}, 0x10}};
  Bytes header = build_container_header(7, packages);
  // The header is padded to a multiple of 16 bytes.
  EXPECT_EQ(header.size() % 16, 0u);
  auto map = parse_container_header(header);
  ASSERT_TRUE(map) << map.error().message();
  // The parsed map has a single 0x10 entry, the one from p/a2.
  EXPECT_EQ(*map, (PackageImportMap{{0x10, {0xA3}}, {0x20, {}}, {0x30, {0xC1}}}));

  // Offset 20 skips magic, version, container id and package count (4 + 4 + 8 + 4), landing on the
  // sorted ids.
  Cursor c(header, 20);
  EXPECT_EQ(*c.u64_le(), 0x10u);
  EXPECT_EQ(*c.u64_le(), 0x10u);
  EXPECT_EQ(*c.u64_le(), 0x20u);
  EXPECT_EQ(*c.u64_le(), 0x30u);
  // Four 16-byte entries plus four 8-byte import ids give 96.
  EXPECT_EQ(*c.u32_le(), 4 * 16 + 8 * 4u);
  // Each entry holds the import count, the distance from the entry's own start to its first import
  // id, and two zero words. For example, p/a2's entry starts at 16 and 0xA3 sits at 64 + 16 = 80,
  // giving 64. An entry with no imports has offset 0.
  const std::uint32_t entries[4][4] = {{2, 64, 0, 0}, {1, 48 + 16, 0, 0}, {0, 0, 0, 0}, {1, 16 + 24, 0, 0}};
  for (const auto& entry : entries)
    for (auto word : entry) EXPECT_EQ(*c.u32_le(), word);
  for (std::uint64_t id : {0xA1, 0xA2, 0xA3, 0xC1}) EXPECT_EQ(*c.u64_le(), id);
}

TEST(ContainerHeaderWriter, TwoAndOneImportsGiveOffsetsThirtyTwo) {
  Bytes header = build_container_header(1, {{"x", {5, 6}, {}, 1}, {"y", {7}, {}, 2}});
  // 36 = 20 + two 8-byte ids. The store size is 2 × 16 + 3 × 8 = 56.
  Cursor c(header, 36);
  EXPECT_EQ(*c.u32_le(), 56u);
  EXPECT_EQ(*c.u32_le(), 2u);
  EXPECT_EQ(*c.u32_le(), 32u);
  ASSERT_TRUE(c.skip(8));
  EXPECT_EQ(*c.u32_le(), 1u);
  // y's entry starts 16 bytes in, and its import follows x's two, at 32 + 16 = 48, which is again
  // 32 from the entry.
  EXPECT_EQ(*c.u32_le(), 32u);
}

TEST(ContainerLayoutPlan, ChunksStartOnBlockBoundaries) {
  const std::uint64_t sizes[] = {65536, 65537, 0, 5};
  auto layout = plan_container_layout(sizes);
  ASSERT_TRUE(layout);
  // Chunk offsets round up to the 65536-byte block size. 65537 bytes from 65536 end at 131073, so
  // the next chunk starts at 196608. The empty chunk there still moves the next one on to 262144.
  EXPECT_EQ(layout->entries,
            (std::vector<OffsetAndLength>{{0, 65536}, {65536, 65537}, {196608, 0}, {262144, 5}}));
  // Block offsets are positions in the stored file and follow each other without gaps. The
  // 65537-byte chunk splits into 65536 + 1, and the empty chunk still gets one zero-size block.
  EXPECT_EQ(layout->blocks, (std::vector<CompressionBlock>{{0, 65536, 65536, 0},
                                                           {65536, 65536, 65536, 0},
                                                           {131072, 1, 1, 0},
                                                           {131073, 0, 0, 0},
                                                           {131073, 5, 5, 0}}));
}

TEST(ContainerLayoutPlan, NumbersBeyondFortyBitsFailInsteadOfBeingCut) {
  const std::uint64_t limit = 1ULL << 40;
  const std::vector<std::uint64_t> too_large[] = {
      {limit},                 // a length
      {limit - 1, 0},          // the second chunk's offset lands on 2^40
      {limit / 2, limit / 2},  // the stored bytes reach past 2^40
  };
  // Offsets and lengths are written in 40 bits, so each case must fail as UnsupportedLayout rather
  // than wrap.
  for (const auto& sizes : too_large) {
    auto layout = plan_container_layout(sizes);
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error().kind, RegistryError::Kind::UnsupportedLayout);
  }
}

#ifndef _WIN32  // SHA-1 from OpenSSL, which the Windows build lacks; the stub's bytes are the same there
TEST(EmptyPakStub, IsTheFixedVersionElevenPakWithMatchingHashes) {
  const auto& pak = EMPTY_PAK_STUB_347;
  auto sha1_hex = [&](std::size_t from, std::size_t to) {
    std::array<std::uint8_t, 20> digest{};
    // The range is inclusive, so it covers to - from + 1 bytes.
    SHA1(pak.data() + from, to - from + 1, digest.data());
    return to_hex(digest);
  };
  auto stored_hex = [&](std::size_t at) { return to_hex(std::span(pak).subspan(at, 20)); };
  EXPECT_EQ(sha1_hex(114, 121), stored_hex(46));
  EXPECT_EQ(sha1_hex(122, 125), stored_hex(86));
  EXPECT_EQ(sha1_hex(0, 113), stored_hex(167));
  EXPECT_EQ(stored_hex(167), "ace857fc068a791ca324a99e384f0629d18c6c4d");
  Cursor c(pak, 143);
  EXPECT_EQ(*c.u32_le(), 0x5A6F12E1u);
  EXPECT_EQ(*c.u32_le(), 11u);
  EXPECT_EQ(to_hex(std::span(pak).subspan(0, 14)), "0a0000002e2e2f2e2e2f2e2e2f00");
}
#endif

class MergedContainerWriter : public ::testing::Test {
 protected:
  test::TempDir dir;
  // The nested folder does not exist yet, so the writer must create it and its parent.
  std::filesystem::path out = dir / "staging" / "nested";
};

TEST_F(MergedContainerWriter, SmallContainerMatchesTheLayoutByteForByte) {
  const std::string base = "zz_kdx_registry_3_P";
  std::vector<MergedPackage> packages = {{"acr/Content/Data/A.uasset", {0x1, 0x2}, text_bytes("abc"), 0x20},
                                         {"acr/Content/UI/B.uasset", {0x3}, {}, 0x10}};
  auto paths = write_merged_container(out, base, packages);
  ASSERT_TRUE(paths) << paths.error().message();
  EXPECT_EQ(paths->utoc_path, out / "zz_kdx_registry_3_P.utoc");
  EXPECT_EQ(paths->ucas_path, out / "zz_kdx_registry_3_P.ucas");
  EXPECT_EQ(paths->pak_path, out / "zz_kdx_registry_3_P.pak");
  // The container id is the name hash of the base name. The read-back test checks it too.
  const std::uint64_t cid = hash_lower_utf16(base);

  // Header chunk: B (0x10) before A (0x20).
  Bytes header;
  push_u32_le(header, 0x496F436E);
  push_u32_le(header, 5);
  push_u64_le(header, cid);
  // Ids are sorted: B (0x10) comes before A (0x20).
  push_u32_le(header, 2);
  push_u64_le(header, 0x10);
  push_u64_le(header, 0x20);
  // 2 entries × 16 + 3 imports × 8 = 56.
  push_u32_le(header, 56);
  // B has one import at 32 from its entry. A's entry is at 16 and its imports follow B's at 32 + 8
  // = 40, so its offset is 24.
  for (std::uint32_t word : {1u, 32u, 0u, 0u, 2u, 24u, 0u, 0u}) push_u32_le(header, word);
  for (std::uint64_t id : {0x3, 0x1, 0x2}) push_u64_le(header, id);
  header.resize(header.size() + 20, 0);
  // The byte offset of the final 32-bit field: 132 here, 60 in the empty header.
  push_u64_le(header, 132);
  push_u64_le(header, 4);
  push_u32_le(header, 0);
  // 136 bytes padded to 144.
  header.resize(144, 0);

  // The .ucas holds the stored chunks back to back: A's 3 bytes, B's none, then the header.
  Bytes ucas = text_bytes("abc");
  push_bytes(ucas, header);
  EXPECT_EQ(read_file(paths->ucas_path), ucas);

  Bytes utoc = text_bytes("-==--==--==--==-");
  // The ninth word sits at 16 + 8 × 4 = 48 and is the directory index size, patched once the index
  // is built.
  for (std::uint32_t word : {8u, 144u, 3u, 3u, 12u, 0u, 32u, 65536u, 0u /* patched below */, 1u}) push_u32_le(utoc, word);
  push_u64_le(utoc, cid);
  utoc.resize(utoc.size() + 16, 0);  // encryption key guid
  push_u32_le(utoc, 8);              // flags: indexed
  push_u32_le(utoc, 0);              // perfect hash seeds
  push_u64_le(utoc, 0xFFFFFFFFFFFFFFFFULL);
  push_u32_le(utoc, 0);
  // The header region is padded to 144 bytes before the chunk ids.
  utoc.resize(144, 0);
  // Chunk ids follow the package input order, A before B, with the header chunk last; the sorting
  // applies only inside the header chunk.
  push_bytes(utoc, ChunkId::make(0x20, ChunkType::ExportBundleData).bytes);
  push_bytes(utoc, ChunkId::make(0x10, ChunkType::ExportBundleData).bytes);
  push_bytes(utoc, ChunkId::make(cid, ChunkType::ContainerHeader).bytes);
  EXPECT_EQ(to_hex(std::span(utoc).subspan(144 + 12, 12)), "100000000000000000000001");
  // Pairs of 40-bit big-endian numbers: A at 0 with length 3, B at 65536 with length 0, and the
  // header at 131072 with length 144, because the empty chunk still moves the next offset one
  // block on.
  for (std::uint64_t v : {0ull, 3ull, 65536ull, 0ull, 131072ull, 144ull}) push_u40_be(utoc, v);
  // Blocks in stored positions: 3 bytes at 0, an empty block at 3, and the 144-byte header also at
  // 3.
  const CompressionBlock blocks[] = {{0, 3, 3, 0}, {3, 0, 0, 0}, {3, 144, 144, 0}};
  for (const auto& b : blocks) push_compression_block(utoc, b);
  Bytes dir_index;
  push_fstring(dir_index, "../../../");
  // The same tree as in the first directory-index test, but Data holds file 0 only.
  push_dirs(dir_index, {{kNone, 1, kNone, kNone}, {0, 2, kNone, kNone}, {1, 4, kNone, kNone}, {2, kNone, kNone, 0}, {4, kNone, 3, 1}});
  push_files(dir_index, {{3, kNone, 0}, {5, kNone, 1}});
  push_strings(dir_index, {"acr", "Content", "Data", "A.uasset", "UI", "B.uasset"});
  patch_u32_le(utoc, 48, static_cast<std::uint32_t>(dir_index.size()));
  push_bytes(utoc, dir_index);
  // One meta entry per chunk, in chunk order. The empty chunk is hashed over no bytes.
  push_bytes(utoc, meta_of(text_bytes("abc")));
  push_bytes(utoc, meta_of({}));
  push_bytes(utoc, meta_of(header));
  EXPECT_EQ(read_file(paths->utoc_path), utoc);

  Bytes pak = read_file(paths->pak_path);
  // The .pak matches the fixed stub byte for byte.
  EXPECT_EQ(pak, Bytes(EMPTY_PAK_STUB_347.begin(), EMPTY_PAK_STUB_347.end()));
}

TEST_F(MergedContainerWriter, WrittenContainerReopensAndReadsBack) {
  // Sizes around the 65536-byte block size, plus a 300000-byte chunk, exercise reads across
  // several blocks. The fourth path differs from the first only in case and stays a package of its
  // own.
  std::vector<MergedPackage> packages = {
      {"acr/Content/Data/Database/Main/Common/DT_Levels.uasset", {0x77, 0x66}, filled(65536, 1), 0x900},
      {"acr/Content/Data/Database/Main/Common/DT_Tracks.uasset", {}, filled(65537, 2), 0x100},
      {"acr/Content/Data/Database/Main/Common/DT_Empty.uasset", {0x5}, {}, 0x500},
      {"acr/Content/Data/database/main/common/dt_levels.uasset", {}, filled(300000, 3), 0x200},
  };
  auto paths = write_merged_container(out, "zz_kdx_registry_3_P", packages);
  ASSERT_TRUE(paths) << paths.error().message();
  auto container = IoStoreContainer::open(paths->utoc_path);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_EQ(container->container_id, hash_lower_utf16("zz_kdx_registry_3_P"));
  // One chunk per package plus the container header.
  EXPECT_EQ(container->chunks.size(), packages.size() + 1);
  for (const auto& p : packages) {
    auto data = container->read_chunk(ChunkId::make(p.package_id, ChunkType::ExportBundleData));
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, p.package_bytes);
  }
  auto imports = container->read_container_header();
  ASSERT_TRUE(imports) << imports.error().message();
  EXPECT_EQ(*imports, (PackageImportMap{{0x100, {}}, {0x200, {}}, {0x500, {0x5}}, {0x900, {0x77, 0x66}}}));
  // Offsets follow input order, as in the layout plan test: 65537 bytes at 65536 push the empty
  // chunk to 196608.
  EXPECT_EQ(container->chunks.at(ChunkId::make(0x100, ChunkType::ExportBundleData)), (OffsetAndLength{65536, 65537}));
  EXPECT_EQ(container->chunks.at(ChunkId::make(0x500, ChunkType::ExportBundleData)), (OffsetAndLength{196608, 0}));

  // A second write replaces the three files.
  packages.resize(1);
  // The same folder and base name: the writer replaces the earlier files, leaving two chunks.
  paths = write_merged_container(out, "zz_kdx_registry_3_P", packages);
  ASSERT_TRUE(paths);
  container = IoStoreContainer::open(paths->utoc_path);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->chunks.size(), 2u);
  // The header chunk is 20 + 8 + 4 + 16 + 16 + 20 + 8 + 8 + 4 = 104 bytes, padded to 112.
  EXPECT_EQ(std::filesystem::file_size(paths->ucas_path), 65536u + 112u);  // one package, two imports
}

TEST_F(MergedContainerWriter, UnwritableFolderIsAnIoError) {
  // A file named blocker stands where a folder must be created.
  std::ofstream(dir / "blocker") << "x";
  auto paths = write_merged_container(dir / "blocker" / "sub", "zz", {});
  ASSERT_FALSE(paths);
  // The failure comes back in the result as an Io error.
  EXPECT_EQ(paths.error().kind, RegistryError::Kind::Io);
}

}  // namespace
}  // namespace kdx
