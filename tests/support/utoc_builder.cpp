/*
 * Serialises the fixture in order: a header whose counts come from the tables, then chunk ids,
 * offsets and lengths, compression blocks, method names, directory index, and a zero-filled tail.
 */
#include "support/utoc_builder.hpp"

namespace kdx::test {

Bytes UtocFixture::build() const {
  UtocHeader h = header;
  h.entry_count = static_cast<std::uint32_t>(entries.size());
  h.compressed_block_count = static_cast<std::uint32_t>(blocks.size());
  h.compression_method_count = static_cast<std::uint32_t>(methods.size());
  h.dir_index_size = static_cast<std::uint32_t>(directory_index.size());
  // No perfect-hash tables are written, so these counts are forced to zero whatever the fixture
  // sets.
  h.perfect_hash_seed_count = 0;
  h.chunks_without_perfect_hash_count = 0;
  Bytes out;
  push_utoc_header(out, h);
  for (const auto& [id, place] : entries) push_bytes(out, id.bytes);
  for (const auto& [id, place] : entries) {
    push_u40_be(out, place.offset);
    push_u40_be(out, place.length);
  }
  for (const auto& block : blocks) push_compression_block(out, block);
  for (const auto& name : methods) {
    std::string entry = name;
    // resize pads short names with NULs and cuts long ones, e.g. "zlib" becomes 4 letters and 28
    // NULs at length 32.
    entry.resize(h.compression_method_name_length, '\0');
    out.insert(out.end(), entry.begin(), entry.end());
  }
  push_bytes(out, directory_index);
  // Adds 24 zero bytes for each entry.
  out.insert(out.end(), 24 * entries.size(), 0);
  return out;
}

}  // namespace kdx::test
