/*
 * Tests for the checks a stage container must pass. They cover the .utoc directory index (its tree
 * walk, file paths, bounds, cycles, depth and size limits, and its length-prefixed strings), the
 * .utoc header rules in order, and the .pak that must be an empty stub. Inputs are built by hand:
 * RawIndex lays out the string, directory and file tables, utoc_failure rewrites only the header
 * of a fixture container, and hand_pak writes a zero-file pak. Every failure is matched by its
 * exact detail text, so changing a message or the order of checks breaks these tests.
 */
#include "registry/stage_validation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "base/endian.hpp"
#include "registry/container_writer.hpp"
#include "support/heap_peak.hpp"
#include "support/stage_container.hpp"
#include "support/utoc_builder.hpp"

namespace kdx {
namespace {

// NONE marks an absent link in the RawIndex directory and file rows.
constexpr std::uint32_t NONE = test::RawDirectoryIndex::NONE;
using RawIndex = test::RawDirectoryIndex;

// Writes a length-prefixed narrow string: a little-endian i32 count that includes the trailing
// NUL, then the bytes, then the NUL. An empty text therefore writes a length of 1 and a single
// zero byte.
void push_fstring(Bytes& out, std::string_view text) {
  push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// acr/Content with two folders: Data holds A and C, UI holds B.
RawIndex sample() {
  RawIndex r;
  r.strings = {"acr", "Content", "Data", "UI", "A.uasset", "B.uasset", "C.uasset"};
  // Directory rows read {name string, first child, next sibling, first file}, and file rows read
  // {name string, next file, value}. The tree is root → acr → Content → Data, which holds files C
  // then A, with sibling folder UI, which holds file B.
  r.dirs = {{NONE, 1, NONE, NONE}, {0, 2, NONE, NONE}, {1, 3, NONE, NONE}, {2, NONE, 4, 0}, {3, NONE, NONE, 2}};
  r.files = {{6, 1, 0}, {4, NONE, 1}, {5, NONE, 2}};
  return r;
}

std::string failure(const RawIndex& r) {
  auto result = validate_directory_index(r.bytes());
  return result ? "ok" : result.error().detail;
}

// The walk visits UI before Data and C before A, the reverse of each chain. Each file carries the
// third value of its file row: C gives 0, A gives 1 and B gives 2.
TEST(StageDirectoryIndex, WalksChildrenInReverseChainOrder) {
  auto index = validate_directory_index(sample().bytes());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->mount_point, "../../../");
  std::vector<StageUtocFile> expected = {{"acr/Content/UI/B.uasset", 2}, {"acr/Content/Data/C.uasset", 0},
                                         {"acr/Content/Data/A.uasset", 1}};
  EXPECT_EQ(index->files, expected);
}

// Clearing the name of Content drops that segment entirely, leaving no empty segment and no
// doubled slash in the path.
TEST(StageDirectoryIndex, UnnamedDirectoryAddsNothingToPaths) {
  auto r = sample();
  r.dirs[2][0] = NONE;  // Content
  auto index = validate_directory_index(r.bytes());
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->files[0].path, "acr/UI/B.uasset");
}

TEST(StageDirectoryIndex, ManyUnnamedChildrenShareTheirParentsLongPath) {
  constexpr std::uint32_t kChildren = 300'000;
  const std::string folder(1000, 'd');
  RawIndex r;
  r.strings = {folder, "f.uasset"};
  r.dirs = {{NONE, 1, NONE, NONE}, {0, 2, NONE, 0}};
  // Child i links to i + 3 as its next sibling, and the last links to NONE, so all 300000 children
  // sit in one sibling chain under the 1000-byte folder. None of them has a name or a file.
  for (std::uint32_t i = 0; i < kChildren; ++i) r.dirs.push_back({NONE, NONE, i + 1 < kChildren ? i + 3 : NONE, NONE});
  r.files = {{1, NONE, 0}};
  const Bytes bytes = r.bytes();
  test::HeapPeak peak;
  auto index = validate_directory_index(bytes);
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->files, (std::vector<StageUtocFile>{{folder + "/f.uasset", 0}}));
  // Each child on the walk's stack costs a few words, not a copy of the 1000-byte path.
  if (test::HeapPeak::measures()) { EXPECT_LT(peak.bytes(), 32u << 20); }
}

TEST(StageDirectoryIndex, HostileTreesAreRefused) {
  struct Case {
    std::string name;
    std::function<void(RawIndex&)> mutate;
    std::string phrase;
  };
  // Each case breaks one link or table of sample(), and the messages distinguish tree,
  // sibling-chain and file-list faults. A file chain shared by two folders counts as cyclic, just
  // as a chain pointing past the table does. 'acr' grown to 1020 bytes plus
  // '/Content/Data/C.uasset' passes the 1024-byte path limit.
  const Case cases[] = {
      {"root is its own child", [](auto& r) { r.dirs[0][1] = 0; }, "invalid or cyclic directory tree in utoc"},
      {"child out of range", [](auto& r) { r.dirs[0][1] = 9; }, "invalid or cyclic sibling chain in utoc"},
      {"file loop", [](auto& r) { r.files[1][1] = 0; }, "invalid or cyclic file list in utoc"},
      {"file out of range", [](auto& r) { r.dirs[3][3] = 7; }, "invalid or cyclic file list in utoc"},
      {"shared file chain", [](auto& r) { r.dirs[4][3] = 0; }, "invalid or cyclic file list in utoc"},
      {"dir name", [](auto& r) { r.dirs[1][0] = 70; }, "out-of-bounds dir string idx"},
      {"file name", [](auto& r) { r.files[2][0] = 7; }, "out-of-bounds file string idx"},
      {"no strings", [](auto& r) { r.strings.clear(); r.dirs = {{NONE, NONE, NONE, 0}}; }, "out-of-bounds file string idx"},
      {"no dirs", [](auto& r) { r.dirs.clear(); }, "invalid directory node count 0 in utoc"},
      {"no files", [](auto& r) { r.files.clear(); }, "invalid file node count 0 in utoc"},
      {"long path", [](auto& r) { r.strings[0] = std::string(1020, 'a'); }, "directory index path exceeds 1024 bytes"},
  };
  for (const auto& c : cases) {
    auto r = sample();
    c.mutate(r);
    EXPECT_EQ(failure(r), c.phrase) << c.name;
  }
}

// A 2-byte input cannot hold the first u32, and 20 bytes reach past the mount string and node
// count but cut off the node table. A node count of 500001, or a string count of 2000001, is
// refused before its table is read. With the string count cut to 3 and no string bytes after it,
// the string table is reported as truncated.
TEST(StageDirectoryIndex, TruncationsAndCounts) {
  Bytes b = sample().bytes();
  auto fail_on = [](Bytes bytes) {
    auto r = validate_directory_index(bytes);
    return r ? "ok" : r.error().detail;
  };
  EXPECT_EQ(fail_on(Bytes(b.begin(), b.begin() + 2)), "truncated directory index u32");
  EXPECT_EQ(fail_on(Bytes(b.begin(), b.begin() + 20)), "truncated directory node table in utoc");
  Bytes huge;
  push_fstring(huge, "");
  push_u32_le(huge, 500001);
  EXPECT_EQ(fail_on(huge), "invalid directory node count 500001 in utoc");
  Bytes many;
  push_fstring(many, "");
  push_u32_le(many, 1);
  for (int i = 0; i < 4; ++i) push_u32_le(many, NONE);
  push_u32_le(many, 1);
  for (int i = 0; i < 3; ++i) push_u32_le(many, 0);
  push_u32_le(many, 2000001);
  EXPECT_EQ(fail_on(many), "excessive string table count in utoc");
  many.resize(many.size() - 4);
  push_u32_le(many, 3);
  EXPECT_EQ(fail_on(many), "truncated string table in utoc");
}

// chain(depth) nests depth folders named 'd' under the root, with the one file in the deepest
// folder. At depth 64 the index passes, and at depth 65 it is refused as an invalid tree.
TEST(StageDirectoryIndex, DepthLimit) {
  auto chain = [](std::size_t depth) {
    RawIndex r;
    r.strings = {"d", "f"};
    r.dirs.push_back({NONE, depth > 0 ? 1u : NONE, NONE, depth == 0 ? 0u : NONE});
    for (std::size_t i = 1; i <= depth; ++i)
      r.dirs.push_back({0, i < depth ? static_cast<std::uint32_t>(i + 1) : NONE, NONE, i == depth ? 0u : NONE});
    r.files = {{1, NONE, 0}};
    return r;
  };
  EXPECT_EQ(failure(chain(64)), "ok");
  EXPECT_EQ(failure(chain(65)), "invalid or cyclic directory tree in utoc");
}

// A positive length counts narrow bytes and a negative one counts UTF-16 units, and the returned
// position lies just past the string. A trailing NUL is dropped. A lone surrogate and an invalid
// UTF-8 byte each become U+FFFD. INT32_MIN is refused as a wide length.
TEST(StageDirectoryIndex, FStrings) {
  auto read = [](Bytes bytes) {
    std::size_t pos = 0;
    auto r = read_dir_index_fstring(bytes, pos);
    return r ? *r + "@" + std::to_string(pos) : r.error().detail;
  };
  Bytes narrow;
  push_i32_le(narrow, 2);
  narrow.insert(narrow.end(), {'a', 'b'});
  EXPECT_EQ(read(narrow), "ab@6");
  Bytes wide;
  push_i32_le(wide, -3);
  wide.insert(wide.end(), {'a', 0, 'b', 0, 0, 0});
  EXPECT_EQ(read(wide), "ab@10");
  Bytes surrogate;
  push_i32_le(surrogate, -1);
  surrogate.insert(surrogate.end(), {0x00, 0xD8});
  EXPECT_EQ(read(surrogate), "\xef\xbf\xbd@6");
  Bytes empty;
  push_i32_le(empty, 0);
  EXPECT_EQ(read(empty), "@4");
  Bytes min;
  push_i32_le(min, INT32_MIN);
  EXPECT_EQ(read(min), "invalid i32::MIN wide directory index fstring length");
  Bytes short_narrow;
  push_i32_le(short_narrow, 5);
  EXPECT_EQ(read(short_narrow), "truncated directory index fstring");
  Bytes short_wide;
  push_i32_le(short_wide, -5);
  EXPECT_EQ(read(short_wide), "truncated wide directory index fstring");
  Bytes invalid_utf8;
  push_i32_le(invalid_utf8, 1);
  invalid_utf8.push_back(0xFF);
  EXPECT_EQ(read(invalid_utf8), "\xef\xbf\xbd@5");
}

// A stage .utoc built from the fixture, with its header bent by `bend`.
std::string utoc_failure(const std::function<void(UtocHeader&)>& bend, Bytes* bytes_out = nullptr) {
  // Reads the fixture's header, lets bend change its fields, writes it back over the first bytes
  // and validates the result. bytes_out, when given, receives the bent file. Only the header
  // changes, so a larger dir_index_size, for example, reaches past the real index.
  auto container = test::build_stage_container(test::stage_container_spec());
  Bytes utoc = container.utoc;
  Cursor c(utoc);
  UtocHeader h = *read_utoc_header(c);
  bend(h);
  Bytes header;
  push_utoc_header(header, h);
  std::copy(header.begin(), header.end(), utoc.begin());
  if (bytes_out) *bytes_out = utoc;
  auto r = validate_stage_utoc(utoc);
  return r ? "ok" : r.error().detail;
}

TEST(StageUtoc, FixtureContainerPasses) {
  auto container = test::build_stage_container(test::stage_container_spec());
  auto info = validate_stage_utoc(container.utoc);
  ASSERT_TRUE(info.has_value()) << info.error().message();
  EXPECT_EQ(info->chunk_ids.size(), 2u);
  EXPECT_EQ(info->mount_point, "../../../");
  ASSERT_EQ(info->files.size(), 1u);
  EXPECT_EQ(info->files[0].path, "acr/Content/kdx/r/s/Maps/Stage.umap");
  EXPECT_EQ(info->compression_block_size, 0x10000u);
  EXPECT_EQ(info->container_flags, CONTAINER_FLAG_INDEXED);
  EXPECT_EQ(info->offsets_and_lengths[1].offset, 0x10000u);
  EXPECT_EQ(info->compression_blocks[1].offset, info->offsets_and_lengths[0].length);
}

TEST(StageUtoc, HeaderRulesInOrder) {
  struct Case {
    std::string name;
    std::function<void(UtocHeader&)> bend;
    std::string phrase;
  };
  // The cases assume the rules run in this order. Where a case breaks two fields, as the version
  // case also zeroing entry_count does, the message of the earlier rule is expected. Three maximal
  // counts overflow the offset sum before any read.
  const Case cases[] = {
      {"version", [](auto& h) { h.version = 7; h.entry_count = 0; }, "unsupported utoc version 7 (expected 8)"},
      {"header size", [](auto& h) { h.header_size = 150; }, "unexpected utoc header_size=150 block_entry_size=12"},
      {"block entry", [](auto& h) { h.block_entry_size = 16; }, "unexpected utoc header_size=144 block_entry_size=16"},
      {"block size", [](auto& h) { h.compression_block_size = 0; }, "utoc compression_block_size must be > 0"},
      {"empty", [](auto& h) { h.entry_count = 0; }, "utoc entry_count is 0 (empty container rejected)"},
      {"encrypted first", [](auto& h) { h.container_flags = 10; }, "encrypted .utoc containers are forbidden by stage sandbox"},
      {"unindexed", [](auto& h) { h.container_flags = 0; },
       "unindexed .utoc containers (missing CONTAINER_FLAG_INDEXED) are forbidden by stage sandbox"},
      {"no index", [](auto& h) { h.dir_index_size = 0; }, "utoc dir_index_size is 0 (missing directory index rejected)"},
      {"overflow", [](auto& h) { h.entry_count = 0xFFFFFFFF; h.compression_method_count = 0xFFFFFFFF; h.compression_method_name_length = 0xFFFFFFFF; },
       "utoc offset overflow"},
      {"truncated", [](auto& h) { h.dir_index_size += 1000; }, "truncated utoc directory index"},
  };
  for (const auto& c : cases) EXPECT_EQ(utoc_failure(c.bend), c.phrase) << c.name;
  // The unbent header passes, which shows that each failure above comes from its own change.
  EXPECT_EQ(utoc_failure([](auto&) {}), "ok");
}

// Of 300 method names, only the first kMaxUsableMethodNames are kept. The last one kept is 'm254',
// so names 'm0' to 'm254' survive.
TEST(StageUtoc, OnlyTheMethodNamesABlockCanNameAreKept) {
  test::UtocFixture utoc;
  utoc.header.container_flags = CONTAINER_FLAG_INDEXED;
  utoc.entries.push_back({ChunkId::make(1, ChunkType::ExportBundleData), {0, 1}});
  for (int m = 0; m < 300; ++m) utoc.methods.push_back("m" + std::to_string(m));
  utoc.directory_index = RawIndex::of_files({{"a", 0}}).bytes();
  auto info = validate_stage_utoc(utoc.build());
  ASSERT_TRUE(info.has_value()) << info.error().message();
  ASSERT_EQ(info->compression_methods.size(), kMaxUsableMethodNames);
  EXPECT_EQ(info->compression_methods.back(), "m254");
}

TEST(StageUtoc, ShortOrForeignBytes) {
  // 143 zero bytes fail the size check first, while 200 zero bytes pass it and then fail on the
  // magic.
  EXPECT_EQ(validate_stage_utoc(Bytes(143, 0)).error().detail, "utoc shorter than 144-byte header");
  EXPECT_EQ(validate_stage_utoc(Bytes(200, 0)).error().detail, "invalid utoc magic");
}

TEST(StageUtoc, IndexWithoutReachableFilesIsRefused) {
  test::UtocFixture utoc;
  utoc.header.container_flags = CONTAINER_FLAG_INDEXED;
  utoc.entries.push_back({ChunkId::make(1, ChunkType::ExportBundleData), {0, 1}});
  RawIndex index;
  index.strings = {"a"};
  index.dirs = {{NONE, NONE, NONE, NONE}, {0, NONE, NONE, 0}};  // the file hangs off an unreachable folder
  index.files = {{0, NONE, 0}};
  utoc.directory_index = index.bytes();
  // The index parses, but the walk from the root reaches no file, and an index with no reachable
  // file is refused in its own right.
  EXPECT_EQ(validate_stage_utoc(utoc.build()).error().detail, "utoc directory index contains zero files (rejected)");
}

// A 0-file pak of version `version` with an index at offset 0, footer layout A of 221 bytes.
Bytes hand_pak(std::uint32_t version, std::int32_t files, std::uint8_t encrypted = 0) {
  // The index sits at offset 0 and holds the mount string '../../../', the file count and 20 zero
  // bytes. Next comes the encryption byte, then the 221 footer bytes starting at the magic:
  // version, index offset 0 and index size, padded with zeros. index_size is taken before the
  // encryption byte is pushed, so it covers only the index.
  Bytes pak;
  push_i32_le(pak, 10);
  pak.insert(pak.end(), {'.', '.', '/', '.', '.', '/', '.', '.', '/', 0});
  push_i32_le(pak, files);
  pak.insert(pak.end(), 20, 0);
  std::uint64_t index_size = pak.size();
  pak.push_back(encrypted);
  std::size_t footer = pak.size();
  push_u32_le(pak, 0x5A6F12E1);
  push_u32_le(pak, version);
  push_u64_le(pak, 0);
  push_u64_le(pak, index_size);
  pak.resize(footer + 221, 0);
  return pak;
}

// The stock 347-byte stub passes, and so does a copy with a byte changed in its index hash, which
// shows that byte is ignored. Hand-made paks pass for versions 8 and 11 and fail for version 7. A
// non-zero file count, a set encryption byte, a size over 65536 bytes and an index size past the
// footer each fail with their own text. An empty input fails as not a stub.
TEST(StagePakStub, EmptyStubsPassAndOthersFail) {
  auto check = [](const Bytes& pak) {
    auto r = check_empty_pak_stub(pak);
    return r ? "ok" : r.error().detail;
  };
  Bytes stub(EMPTY_PAK_STUB_347.begin(), EMPTY_PAK_STUB_347.end());
  EXPECT_EQ(check(stub), "ok");
  Bytes changed = stub;
  changed[changed.size() - 60] ^= 0xFF;  // a byte inside the footer's index hash
  EXPECT_EQ(check(changed), "ok");
  EXPECT_EQ(check(hand_pak(11, 0)), "ok");
  EXPECT_EQ(check(hand_pak(8, 0)), "ok");
  EXPECT_EQ(check(hand_pak(7, 0)),
            ".pak is not a valid empty UE5 Pak stub (expected EMPTY_PAK_STUB_347 or 0-entry unencrypted UE Pak)");
  EXPECT_EQ(check(hand_pak(11, 1)), ".pak contains 1 mounted file(s); stage .pak must be an empty 0-file stub");
  EXPECT_EQ(check(hand_pak(11, 0, 1)), "encrypted .pak index is forbidden");
  EXPECT_EQ(check(Bytes(65537, 0)), ".pak exceeds maximum empty stub size (65537 > 65536 bytes)");
  Bytes bounds = hand_pak(11, 0);
  bounds[bounds.size() - 221 + 16] = 0xFF;  // index size far past the footer
  EXPECT_EQ(check(bounds), "invalid .pak primary index bounds");
  EXPECT_EQ(check(Bytes{}), ".pak is not a valid empty UE5 Pak stub (expected EMPTY_PAK_STUB_347 or 0-entry unencrypted UE Pak)");
}

}  // namespace
}  // namespace kdx
