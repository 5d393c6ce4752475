#include "registry/stage_validation.hpp"

#include <gtest/gtest.h>

#include "base/endian.hpp"

namespace kdx {
namespace {

constexpr std::uint32_t NONE = 0xFFFFFFFF;

void push_fstring(Bytes& out, std::string_view text) {
  push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A directory index written field by field, so tests can make it as broken as they like.
struct RawIndex {
  std::string mount = "../../../";
  std::vector<std::array<std::uint32_t, 4>> dirs;   // name, first_child, next_sibling, first_file
  std::vector<std::array<std::uint32_t, 3>> files;  // name, next_file, toc_index
  std::vector<std::string> strings;

  Bytes bytes() const {
    Bytes out;
    push_fstring(out, mount);
    push_u32_le(out, static_cast<std::uint32_t>(dirs.size()));
    for (auto& d : dirs)
      for (auto v : d) push_u32_le(out, v);
    push_u32_le(out, static_cast<std::uint32_t>(files.size()));
    for (auto& f : files)
      for (auto v : f) push_u32_le(out, v);
    push_u32_le(out, static_cast<std::uint32_t>(strings.size()));
    for (auto& s : strings) push_fstring(out, s);
    return out;
  }
};

// acr/Content with two folders: Data holds A and C, UI holds B.
RawIndex sample() {
  RawIndex r;
  r.strings = {"acr", "Content", "Data", "UI", "A.uasset", "B.uasset", "C.uasset"};
  r.dirs = {{NONE, 1, NONE, NONE}, {0, 2, NONE, NONE}, {1, 3, NONE, NONE}, {2, NONE, 4, 0}, {3, NONE, NONE, 2}};
  r.files = {{6, 1, 0}, {4, NONE, 1}, {5, NONE, 2}};
  return r;
}

std::string failure(const RawIndex& r) {
  auto result = validate_directory_index(r.bytes());
  return result ? "ok" : result.error().detail;
}

TEST(StageDirectoryIndex, WalksChildrenInReverseChainOrder) {
  auto index = validate_directory_index(sample().bytes());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->mount_point, "../../../");
  std::vector<StageUtocFile> expected = {{"acr/Content/UI/B.uasset", 2}, {"acr/Content/Data/C.uasset", 0},
                                         {"acr/Content/Data/A.uasset", 1}};
  EXPECT_EQ(index->files, expected);
}

TEST(StageDirectoryIndex, UnnamedDirectoryAddsNothingToPaths) {
  auto r = sample();
  r.dirs[2][0] = NONE;  // Content
  auto index = validate_directory_index(r.bytes());
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->files[0].path, "acr/UI/B.uasset");
}

TEST(StageDirectoryIndex, HostileTreesAreRefused) {
  struct Case {
    std::string name;
    std::function<void(RawIndex&)> mutate;
    std::string phrase;
  };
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

}  // namespace
}  // namespace kdx
