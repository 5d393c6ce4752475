#include "registry/stage_validation.hpp"

#include <limits>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

constexpr std::uint32_t NONE = 0xFFFFFFFF;

tl::unexpected<RegistryError> layout(std::string phrase) {
  return tl::unexpected(RegistryError::unsupported(std::move(phrase)));
}

RegistryResult<std::uint32_t> read_u32(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  if (pos > std::numeric_limits<std::size_t>::max() - 4) return layout("directory index offset overflow");
  if (bytes.size() < 4 || pos > bytes.size() - 4) return layout("truncated directory index u32");
  std::uint32_t v = static_cast<std::uint32_t>(bytes[pos]) | (static_cast<std::uint32_t>(bytes[pos + 1]) << 8) |
                    (static_cast<std::uint32_t>(bytes[pos + 2]) << 16) | (static_cast<std::uint32_t>(bytes[pos + 3]) << 24);
  pos += 4;
  return v;
}

struct DirectoryNode {
  std::uint32_t name, first_child, next_sibling, first_file;
};
struct FileNode {
  std::uint32_t name, next_file, toc_index;
};

// The tables of the index, each count bounded and checked against the bytes left before sizing.
struct IndexTables {
  std::vector<DirectoryNode> directories;
  std::vector<FileNode> files;
  std::vector<std::string> strings;
};

RegistryResult<IndexTables> read_tables(std::span<const std::uint8_t> bytes, std::size_t& p) {
  IndexTables t;
  std::uint32_t d = KDX_TRY(read_u32(bytes, p));
  if (d < 1 || d > MAX_STAGE_DIRECTORIES) return layout(fmt::format("invalid directory node count {} in utoc", d));
  if (bytes.size() - p < std::size_t{16} * d) return layout("truncated directory node table in utoc");
  t.directories.reserve(d);
  for (std::uint32_t i = 0; i < d; ++i)
    t.directories.push_back({*read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p)});

  std::uint32_t f = KDX_TRY(read_u32(bytes, p));
  if (f < 1 || f > MAX_STAGE_FILES) return layout(fmt::format("invalid file node count {} in utoc", f));
  if (bytes.size() - p < std::size_t{12} * f) return layout("truncated file node table in utoc");
  t.files.reserve(f);
  for (std::uint32_t i = 0; i < f; ++i) t.files.push_back({*read_u32(bytes, p), *read_u32(bytes, p), *read_u32(bytes, p)});

  std::uint32_t s = KDX_TRY(read_u32(bytes, p));
  if (s > MAX_STAGE_STRINGS) return layout("excessive string table count in utoc");
  if (bytes.size() - p < std::size_t{4} * s) return layout("truncated string table in utoc");
  t.strings.reserve(s);
  for (std::uint32_t i = 0; i < s; ++i) t.strings.push_back(KDX_TRY(read_dir_index_fstring(bytes, p)));
  return t;
}

// Joins a path piece and counts it against the walk's byte budget.
class PathBudget {
 public:
  RegistryResult<std::string> join(const std::string& prefix, const std::string& name) {
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (path.size() > MAX_STAGE_PATH_BYTES)
      return layout(fmt::format("directory index path exceeds {} bytes", MAX_STAGE_PATH_BYTES));
    used_ += path.size();
    if (used_ > MAX_STAGE_TOTAL_PATH_BYTES)
      return layout(fmt::format("directory index paths exceed {} bytes in total", MAX_STAGE_TOTAL_PATH_BYTES));
    return path;
  }

 private:
  std::size_t used_ = 0;
};

struct PendingDirectory {
  std::string prefix;
  std::uint32_t index;
  std::size_t depth;
};

RegistryResult<std::vector<StageUtocFile>> walk(const IndexTables& t) {
  const std::size_t d = t.directories.size(), f = t.files.size(), s = t.strings.size();
  std::vector<bool> visited(d, false);
  // A file node reached from two directories would repeat its whole chain once per directory.
  std::vector<bool> file_taken(f, false);
  std::vector<StageUtocFile> result;
  std::vector<PendingDirectory> stack{{"", 0, 0}};
  PathBudget budget;
  while (!stack.empty()) {
    PendingDirectory top = std::move(stack.back());
    stack.pop_back();
    if (top.depth > MAX_STAGE_DIRECTORY_DEPTH || top.index >= d || visited[top.index])
      return layout("invalid or cyclic directory tree in utoc");
    visited[top.index] = true;
    const DirectoryNode& dir = t.directories[top.index];
    std::string path = top.prefix;
    if (dir.name != NONE) {
      if (dir.name >= s) return layout("out-of-bounds dir string idx");
      path = KDX_TRY(budget.join(top.prefix, t.strings[dir.name]));
    }
    std::size_t taken = 0;
    for (std::uint32_t i = dir.first_file; i != NONE; i = t.files[i].next_file) {
      if (taken > f || i >= f || file_taken[i]) return layout("invalid or cyclic file list in utoc");
      file_taken[i] = true;
      ++taken;
      const FileNode& file = t.files[i];
      if (file.name >= s) return layout("out-of-bounds file string idx");
      result.push_back({KDX_TRY(budget.join(path, t.strings[file.name])), file.toc_index});
    }
    std::size_t children = 0;
    for (std::uint32_t c = dir.first_child; c != NONE; c = t.directories[c].next_sibling) {
      if (children > d || c >= d) return layout("invalid or cyclic sibling chain in utoc");
      ++children;
      stack.push_back({path, c, top.depth + 1});
    }
  }
  return result;
}

}  // namespace

RegistryResult<std::string> read_dir_index_fstring(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  std::size_t p = pos;
  auto n = static_cast<std::int32_t>(KDX_TRY(read_u32(bytes, p)));
  std::string text;
  if (n > 0) {
    auto len = static_cast<std::size_t>(n);
    if (p > std::numeric_limits<std::size_t>::max() - len) return layout("directory index fstring overflow");
    if (bytes.size() - p < len) return layout("truncated directory index fstring");
    auto raw = bytes.subspan(p, len);
    if (raw.back() == 0) raw = raw.first(len - 1);
    text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    p += len;
  } else if (n == std::numeric_limits<std::int32_t>::min()) {
    return layout("invalid i32::MIN wide directory index fstring length");
  } else if (n < 0) {
    std::size_t units = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
    std::size_t len = units * 2;
    if (p > std::numeric_limits<std::size_t>::max() - len) return layout("wide fstring overflow");
    if (bytes.size() - p < len) return layout("truncated wide directory index fstring");
    std::vector<std::uint16_t> code_units(units);
    for (std::size_t i = 0; i < units; ++i)
      code_units[i] = static_cast<std::uint16_t>(bytes[p + 2 * i] | (bytes[p + 2 * i + 1] << 8));
    if (code_units.back() == 0) code_units.pop_back();
    utf16_units_to_string(code_units, text);
    p += len;
  }
  pos = p;
  return text;
}

RegistryResult<StageDirectoryIndex> validate_directory_index(std::span<const std::uint8_t> bytes) {
  std::size_t p = 0;
  StageDirectoryIndex index;
  index.mount_point = KDX_TRY(read_dir_index_fstring(bytes, p));
  IndexTables tables = KDX_TRY(read_tables(bytes, p));
  index.files = KDX_TRY(walk(tables));
  return index;
}

}  // namespace kdx
