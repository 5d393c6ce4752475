#pragma once

#include <string>
#include <utility>
#include <vector>

#include "registry/iostore.hpp"

namespace kdx::test {

// A hand-made `.utoc`: the header's counts are taken from the tables when it is built, every
// other header field is written as set.
struct UtocFixture {
  UtocHeader header = [] {
    UtocHeader h;
    h.compression_block_size = 0x10000;
    h.compression_method_name_length = 32;
    h.partition_count = 1;
    h.partition_size = kSinglePartition;
    return h;
  }();
  std::vector<std::pair<ChunkId, OffsetAndLength>> entries;
  std::vector<CompressionBlock> blocks;
  std::vector<std::string> methods;  // each padded with NULs to the header's name length
  Bytes directory_index;

  Bytes build() const;
};

}  // namespace kdx::test
