#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kdx {

using Blake3Digest = std::array<std::uint8_t, 32>;

// Running BLAKE3 in its plain hashing mode (no key, no derived key). Feed any number of pieces of
// any size; the digest is the same as for the whole input at once.
class Blake3 {
 public:
  Blake3();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text) { update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  // The default 32-byte digest. The hasher may be updated further afterwards.
  Blake3Digest finish() const;
  // Extended output: fills `out` with the first out.size() bytes of the output stream.
  void finish_into(std::span<std::uint8_t> out) const;

 private:
  using Words = std::array<std::uint32_t, 8>;
  struct ChunkState {
    Words cv;
    std::uint64_t counter = 0;
    std::array<std::uint8_t, 64> block{};
    std::uint8_t block_len = 0;
    std::uint8_t blocks_compressed = 0;
    std::size_t length() const { return 64u * blocks_compressed + block_len; }
  };
  struct Output;

  void add_chunk_cv(Words cv, std::uint64_t total_chunks);
  Output chunk_output() const;

  ChunkState chunk_;
  std::vector<Words> stack_;  // chaining values of completed subtrees, one per level at most
};

Blake3Digest blake3(std::span<const std::uint8_t> bytes);

}  // namespace kdx
