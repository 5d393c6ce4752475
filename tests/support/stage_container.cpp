/*
 * Builds synthetic IoStore containers for tests. It encodes a directory index, a container header,
 * minimal package headers and package ids from content paths. `build_stage_container` lays out one
 * chunk per package, plus an optional header chunk, in the .ucas, records them in a .utoc built
 * through `UtocFixture`, and pairs them with a fixed .pak stub. The flags in `StageContainerSpec`
 * each bend one part: the first package id, a package left out of the directory, extra or
 * entry-less header ids, and the compression method named by the blocks.
 */
#include "support/stage_container.hpp"

#include <map>

#include "base/text.hpp"
#include "registry/container_writer.hpp"
#include "registry/iostore.hpp"
#include "registry/name_hash.hpp"
#include "support/utoc_builder.hpp"

namespace kdx::test {

namespace {

void push_fstring(Bytes& out, std::string_view text) {
  // An empty text is written as a bare zero length, with no terminator.
  if (text.empty()) {
    push_i32_le(out, 0);
    return;
  }
  // The length counts the trailing NUL, so "ab" is written as 3, 'a', 'b', 0.
  push_i32_le(out, static_cast<std::int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Store entries (without imports) for the first `stored` ids only.
Bytes container_header(std::uint64_t container_id, const std::vector<std::uint64_t>& ids, std::size_t stored) {
  Bytes out;
  push_u32_le(out, kContainerHeaderSignature);
  push_u32_le(out, 5);
  push_u64_le(out, container_id);
  push_u32_le(out, static_cast<std::uint32_t>(ids.size()));
  for (auto id : ids) push_u64_le(out, id);
  // Every id in `ids` is listed, but zeroed 16-byte store entries follow only for the first
  // `stored` ids. For example, 3 ids with `stored` = 2 gives a length of 32 and 32 zero bytes.
  push_u32_le(out, static_cast<std::uint32_t>(16 * stored));
  out.insert(out.end(), 16 * stored, 0);
  return out;
}

}  // namespace

RawDirectoryIndex RawDirectoryIndex::of_files(const std::vector<std::pair<std::string, std::uint32_t>>& files,
                                              std::string mount) {
  RawDirectoryIndex r;
  r.mount = std::move(mount);
  // Directory 0 is the root, with no name. Each directory is four words: name string, first child,
  // next sibling, first file. Each file is three words: name string, next file, toc index.
  r.dirs.push_back({NONE, NONE, NONE, NONE});
  std::map<std::string, std::uint32_t> strings;
  // Every distinct text is stored once in `strings`, and a repeated piece reuses its first index.
  auto intern = [&](const std::string& s) {
    auto [it, added] = strings.emplace(s, static_cast<std::uint32_t>(r.strings.size()));
    if (added) r.strings.push_back(s);
    return it->second;
  };
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> children;
  for (const auto& [path, toc] : files) {
    std::uint32_t dir = 0;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
      std::string piece = path.substr(start, slash - start);
      auto key = std::pair{dir, piece};
      auto found = children.find(key);
      if (found == children.end()) {
        auto child = static_cast<std::uint32_t>(r.dirs.size());
        // The new directory is put in front of its parent's child list, so siblings appear in
        // reverse order of creation.
        r.dirs.push_back({intern(piece), NONE, r.dirs[dir][1], NONE});
        r.dirs[dir][1] = child;
        found = children.emplace(key, child).first;
      }
      dir = found->second;
    }
    auto file = static_cast<std::uint32_t>(r.files.size());
    // After the last '/', the rest of the path is the file name. Files are also added to the front
    // of their directory's list. For example, "a/b/c.umap" creates directories a and b under the
    // root, then c.umap in b.
    r.files.push_back({intern(path.substr(start)), r.dirs[dir][3], toc});
    r.dirs[dir][3] = file;
  }
  return r;
}

Bytes RawDirectoryIndex::bytes() const {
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

Bytes zen_package(const std::vector<std::string>& names, bool wide) {
  Bytes names_part;
  for (const auto& n : names) names_part.insert(names_part.end(), n.begin(), n.end());
  // The header starts with 60 zero bytes, followed by the name count, a zero word, a 64-bit
  // constant and a zeroed 8-byte slot for each name.
  Bytes out(60, 0);
  push_u32_le(out, static_cast<std::uint32_t>(names.size()));
  push_u32_le(out, 0);
  push_u64_le(out, 0xC1640000);
  out.insert(out.end(), 8 * names.size(), 0);  // hashes
  // The lengths are big-endian character counts. The top bit marks a wide name. Wide names are
  // written as each byte followed by a zero byte, which is UTF-16LE only for ASCII text.
  for (const auto& n : names) push_u16_be(out, static_cast<std::uint16_t>((wide ? 0x8000 : 0) | n.size()));
  for (const auto& n : names) {
    if (!wide) {
      out.insert(out.end(), n.begin(), n.end());
      continue;
    }
    for (char c : n) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(0);
    }
  }
  patch_u32_le(out, 24, static_cast<std::uint32_t>(out.size()));  // word 6: end of the header
  return out;
}

std::uint64_t package_id_of_path(const std::string& path) {
  // The path must begin with "acr/content/" in any case; a shorter path makes `substr` throw. For
  // example, "acr/Content/kdx/r/s/Maps/Stage.umap" becomes "/game/kdx/r/s/maps/stage" before
  // hashing.
  std::string rest = ascii_lowercase(path).substr(std::string("acr/content/").size());
  // Without a '.', `rfind` gives npos and the whole rest is kept.
  rest = rest.substr(0, rest.rfind('.'));
  return compute_package_id("/game/" + rest);
}

StageContainerSpec stage_container_spec(const std::string& rally_id, const std::string& stage_id) {
  StageContainerSpec spec;
  // The map path agrees with the level package that `valid_menu_card` gives for the same rally and
  // stage.
  spec.packages = {{"acr/Content/kdx/" + rally_id + "/" + stage_id + "/Maps/Stage.umap",
                    zen_package({"/Game/kdx/" + rally_id + "/" + stage_id + "/Maps/Stage", "Stage", "World", "Level"})}};
  return spec;
}

StageContainer build_stage_container(const StageContainerSpec& spec) {
  UtocFixture utoc;
  utoc.header.container_id = spec.container_id;
  utoc.header.container_flags = spec.container_flags;
  if (spec.oodle_blocks) utoc.methods = {"Oodle"};
  StageContainer out;
  std::vector<std::uint64_t> ids;
  std::vector<std::pair<std::string, std::uint32_t>> files;
  // One stored block per chunk: chunk i covers block i of the address space, and the blocks lie
  // back to back in the .ucas.
  auto add_chunk = [&](ChunkId id, const Bytes& data) {
    std::uint64_t index = utoc.entries.size();
    // The chunk's offset is its index times the block size, so each chunk begins on its own block
    // in the address space. Its length is the true data size.
    utoc.entries.push_back({id, {index * utoc.header.compression_block_size, data.size()}});
    // The compressed and uncompressed sizes are equal, and the bytes are copied unchanged. With
    // `oodle_blocks`, the block still names method 1, the only entry of `methods`.
    utoc.blocks.push_back({out.ucas.size(), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size()),
                           static_cast<std::uint8_t>(spec.oodle_blocks ? 1 : 0)});
    out.ucas.insert(out.ucas.end(), data.begin(), data.end());
  };
  for (std::size_t i = 0; i < spec.packages.size(); ++i) {
    const auto& p = spec.packages[i];
    // Only the first package can take an explicit id. Every other id comes from its path.
    std::uint64_t id = i == 0 && spec.first_package_id ? *spec.first_package_id : package_id_of_path(p.path);
    ids.push_back(id);
    if (!(spec.hide_last_package && i + 1 == spec.packages.size()))
      files.emplace_back(p.path, static_cast<std::uint32_t>(utoc.entries.size()));
    add_chunk(ChunkId::make(id, ChunkType::ExportBundleData), p.bytes);
  }
  if (spec.with_container_header) {
    std::vector<std::uint64_t> listed = ids;
    listed.insert(listed.end(), spec.extra_header_ids.begin(), spec.extra_header_ids.end());
    // The package ids and `extra_header_ids` get store entries. `ids_without_store_entry` are
    // listed after them with none.
    const std::size_t stored = listed.size();
    listed.insert(listed.end(), spec.ids_without_store_entry.begin(), spec.ids_without_store_entry.end());
    // The header chunk id defaults to the container id unless the spec overrides it.
    add_chunk(ChunkId::make(spec.header_chunk_id.value_or(spec.container_id), ChunkType::ContainerHeader),
              container_header(spec.container_id, listed, stored));
  }
  // The directory index is encoded only after all chunks are added, since it holds each file's
  // final toc index.
  utoc.directory_index = RawDirectoryIndex::of_files(files, spec.mount_point).bytes();
  out.utoc = utoc.build();
  out.pak.assign(EMPTY_PAK_STUB_347.begin(), EMPTY_PAK_STUB_347.end());
  return out;
}

}  // namespace kdx::test
