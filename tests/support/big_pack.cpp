/*
 * Writes a test pack whose stage .ucas entry is streamed from a large file on disk instead of held
 * in memory. The payload file is written first and hashed; then the manifest edit puts that size
 * and digest on the .ucas file entry, and the entry edit points the zip entry at the file. Both
 * edits capture locals by reference, so they are valid only until write_big_pack returns.
 */
#include "support/big_pack.hpp"

#include <algorithm>
#include <fstream>
#include <vector>

#include "base/digest.hpp"
#include "core/pack/manifest_rules.hpp"
#include "support/pack_builder.hpp"

namespace kdx::test {

namespace {

// The stage container's .ucas followed by pseudo-random filler up to `total` bytes.
void write_payload(const std::filesystem::path& path, const Bytes& ucas, std::uint64_t total) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(ucas.data()), static_cast<std::streamsize>(ucas.size()));
  // 1 << 17 values of 8 bytes make each block 1,048,576 bytes.
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  // The fixed seed and xorshift steps give the same filler, and so the same digest, on every run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // Counting starts at the .ucas size; when `total` is not larger, no filler is written and the
  // file holds just the .ucas.
  for (std::uint64_t written = ucas.size(); written < total;) {
    for (auto& v : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      v = state;
    }
    // The last block is cut to what remains: with 300 bytes left, only 300 are written.
    auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, total - written));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    written += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

BigPack write_big_pack(const std::filesystem::path& folder, std::uint64_t payload_bytes) {
  BigPack big{folder / "big.kdxstage", folder / "payload.ucas"};
  TestPack pack = test_pack();
  const std::string ucas = triplet_paths("r", "s")[2];
  write_payload(big.payload, pack.file(ucas)->data, payload_bytes);
  auto digest = sha256_of_file(big.payload);
  pack.edit_manifest = [&](StageManifest& m) {
    for (auto& f : m.files)
      if (f.path == ucas) f = {ucas, digest->size, digest->sha256};
    // The build id is computed from the file list, so it has to be recomputed after the .ucas
    // entry changes.
    m.build_id = compute_build_id(m.files);
  };
  pack.edit_entries = [&](std::vector<ZipEntrySpec>& entries) {
    for (auto& e : entries)
      if (e.name == ucas) {
        // With data cleared, the entry's content is read from data_file.
        e.data.clear();
        e.data_file = big.payload;
        // Zip64 is switched on from the largest 32-bit size upward.
        e.zip64 = payload_bytes >= 0xFFFFFFFFull;
      }
  };
  pack.write(big.pack);
  return big;
}

}  // namespace kdx::test
