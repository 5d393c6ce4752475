#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/endian.hpp"

namespace kdx::test {

// A directory index written field by field, so tests can make it as broken as they like.
struct RawDirectoryIndex {
  static constexpr std::uint32_t NONE = 0xFFFFFFFF;
  std::string mount = "../../../";
  std::vector<std::array<std::uint32_t, 4>> dirs;   // name, first_child, next_sibling, first_file
  std::vector<std::array<std::uint32_t, 3>> files;  // name, next_file, toc_index
  std::vector<std::string> strings;

  // A well-formed tree of the given (path, TOC index) files, each directory made once.
  static RawDirectoryIndex of_files(const std::vector<std::pair<std::string, std::uint32_t>>& files,
                                    std::string mount = "../../../");
  Bytes bytes() const;
};

// A minimal unversioned Zen package whose NameMap holds `names` (wide names when `wide`).
Bytes zen_package(const std::vector<std::string>& names, bool wide = false);

// One package of a stage container: its path below the mount point and its bytes.
struct StagePackage {
  std::string path;
  Bytes bytes;
};

// What a test stage container holds; every field can be bent to make a hostile one.
struct StageContainerSpec {
  std::string mount_point = "../../../";
  std::vector<StagePackage> packages;
  std::uint64_t container_id = 0x00C0FFEE12345678;
  bool with_container_header = true;
  std::vector<std::uint64_t> extra_header_ids;  // listed in the container header beyond the packages
  std::vector<std::uint64_t> ids_without_store_entry;  // listed after those, past the store entries
  std::optional<std::uint64_t> header_chunk_id;  // default: container_id
  bool hide_last_package = false;                // leave the last package out of the directory index
  std::optional<std::uint64_t> first_package_id;  // default: the hash of its path
  std::uint8_t container_flags = 8;              // indexed
  bool oodle_blocks = false;  // every block marked as Oodle-compressed (its stored bytes are the data itself)
};

struct StageContainer {
  Bytes pak;
  Bytes utoc;
  Bytes ucas;
};

// One package at acr/Content/kdx/<rally>/<stage>/Maps/Stage.umap whose names are harmless.
StageContainerSpec stage_container_spec(const std::string& rally_id = "r", const std::string& stage_id = "s");

// The container's three files, each chunk stored uncompressed as one block (at most 64 KiB).
StageContainer build_stage_container(const StageContainerSpec& spec);

// The package id the sandbox expects for a package path below the mount point "../../../".
std::uint64_t package_id_of_path(const std::string& path);

}  // namespace kdx::test
