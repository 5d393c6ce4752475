/*
 * Hashes input with BLAKE3 in 1024-byte chunks of 64-byte blocks. update compresses each full
 * block into the chunk's chaining value, but only once more bytes arrive, so the last block and
 * last chunk are always still pending when finishing. Each closed chunk's value goes to
 * add_chunk_cv, which merges finished subtrees on a stack. finish_into folds that stack, newest
 * first, over the pending chunk, and Output holds back the final compression so that only the root
 * gets the root flag and can be stretched to any length.
 */
#include "base/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kdx {

namespace {

// The BLAKE3 initial chaining value, also placed in state words 8 to 11 of every compression.
constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
// Between rounds, word i of the next round's message is word kPermutation[i] of the current one.
constexpr std::array<std::uint8_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// The domain flags below are ORed into state word 15 to tell chunk starts, chunk ends, parents and
// the root apart.
constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;
// A chunk holds 16 blocks of 64 bytes.
constexpr std::size_t kChunkLen = 1024;
constexpr std::size_t kBlockLen = 64;

using State = std::array<std::uint32_t, 16>;

inline void g(State& s, int a, int b, int c, int d, std::uint32_t mx, std::uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = std::rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = std::rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 7);
}

inline void round_fn(State& s, const State& m) {
  g(s, 0, 4, 8, 12, m[0], m[1]);
  g(s, 1, 5, 9, 13, m[2], m[3]);
  g(s, 2, 6, 10, 14, m[4], m[5]);
  g(s, 3, 7, 11, 15, m[6], m[7]);
  g(s, 0, 5, 10, 15, m[8], m[9]);
  g(s, 1, 6, 11, 12, m[10], m[11]);
  g(s, 2, 7, 8, 13, m[12], m[13]);
  g(s, 3, 4, 9, 14, m[14], m[15]);
}

// The compression function: all 16 output words (the first 8 are the new chaining value).
State compress(const std::array<std::uint32_t, 8>& cv, const State& block_words, std::uint64_t counter,
               std::uint32_t block_len, std::uint32_t flags) {
  State s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7], kIv[0], kIv[1], kIv[2], kIv[3],
             static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32), block_len, flags};
  State m = block_words;
  // Seven rounds; the message is permuted between rounds but not after the last one.
  for (int r = 0; r < 7; ++r) {
    round_fn(s, m);
    if (r == 6) break;
    State permuted;
    for (int i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
    m = permuted;
  }
  // The first half XOR the second gives the new chaining value; the second half XOR the input
  // value gives the extra output words used by root_bytes.
  for (int i = 0; i < 8; ++i) {
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

// Sixteen little-endian words from exactly 64 bytes.
State words_of(const std::uint8_t* block) {
  State w;
  for (int i = 0; i < 16; ++i)
    w[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) | (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  return w;
}

std::array<std::uint32_t, 8> first_eight(const State& s) {
  std::array<std::uint32_t, 8> out;
  std::copy_n(s.begin(), 8, out.begin());
  return out;
}

}  // namespace

// The last compression of a chunk or parent, kept back until we know whether it is the root.
struct Blake3::Output {
  Words cv;
  State block_words;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  Words chaining_value() const { return first_eight(compress(cv, block_words, counter, block_len, flags)); }

  void root_bytes(std::span<std::uint8_t> out) const {
    std::uint64_t block_counter = 0;
    std::size_t done = 0;
    while (done < out.size()) {
      // Each root compression gives 64 bytes, with the counter numbering the output blocks; for
      // 100 bytes, counter 0 gives 64 bytes and counter 1 gives the remaining 36.
      State words = compress(cv, block_words, block_counter++, block_len, flags | kRoot);
      for (std::size_t i = 0; i < 64 && done < out.size(); ++i, ++done)
        out[done] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
  }
};

Blake3::Blake3() { chunk_.cv = kIv; }

Blake3::Output Blake3::chunk_output() const {
  // CHUNK_START is set here only when the pending block is the chunk's first, as for input of 64
  // bytes or fewer.
  std::uint32_t flags = (chunk_.blocks_compressed == 0 ? kChunkStart : 0) | kChunkEnd;
  std::array<std::uint8_t, 64> block = chunk_.block;
  // The array still holds bytes from earlier blocks past block_len, so the tail is zeroed;
  // block_len itself is passed on, 0 for empty input.
  std::fill(block.begin() + chunk_.block_len, block.end(), 0);
  return Output{chunk_.cv, words_of(block.data()), chunk_.counter, chunk_.block_len, flags};
}

void Blake3::add_chunk_cv(Words cv, std::uint64_t total_chunks) {
  // Merge completed subtrees: one merge for each trailing zero bit of the new chunk count.
  while ((total_chunks & 1) == 0) {
    State block{};
    std::copy(stack_.back().begin(), stack_.back().end(), block.begin());
    std::copy(cv.begin(), cv.end(), block.begin() + 8);
    stack_.pop_back();
    cv = first_eight(compress(kIv, block, 0, kBlockLen, kParent));
    total_chunks >>= 1;
  }
  stack_.push_back(cv);
}

void Blake3::update(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A full chunk is closed only when more bytes follow, so the last chunk never enters the stack
    // before finishing.
    if (chunk_.length() == kChunkLen) {
      Words cv = chunk_output().chaining_value();
      std::uint64_t total = chunk_.counter + 1;
      add_chunk_cv(cv, total);
      chunk_ = ChunkState{};
      chunk_.cv = kIv;
      chunk_.counter = total;
    }
    // Likewise a full block is compressed only when more bytes follow, keeping the chunk's last
    // block for chunk_output and its CHUNK_END flag.
    if (chunk_.block_len == kBlockLen) {
      std::uint32_t flags = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
      chunk_.cv = first_eight(compress(chunk_.cv, words_of(chunk_.block.data()), chunk_.counter, kBlockLen, flags));
      ++chunk_.blocks_compressed;
      chunk_.block_len = 0;
    }
    std::size_t take = std::min<std::size_t>(kBlockLen - chunk_.block_len, bytes.size());
    std::memcpy(chunk_.block.data() + chunk_.block_len, bytes.data(), take);
    chunk_.block_len = static_cast<std::uint8_t>(chunk_.block_len + take);
    bytes = bytes.subspan(take);
  }
}

void Blake3::finish_into(std::span<std::uint8_t> out) const {
  Output output = chunk_output();
  // The newest stack entry is the nearest left sibling, so folding runs from the back; with an
  // empty stack the single chunk is the root.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    State block{};
    std::copy(it->begin(), it->end(), block.begin());
    Words right = output.chaining_value();
    std::copy(right.begin(), right.end(), block.begin() + 8);
    // Parent node with the left value in words 0 to 7 and the right in 8 to 15; root_bytes adds
    // the root flag.
    output = Output{kIv, block, 0, static_cast<std::uint32_t>(kBlockLen), kParent};
  }
  output.root_bytes(out);
}

Blake3Digest Blake3::finish() const {
  Blake3Digest digest{};
  finish_into(digest);
  return digest;
}

Blake3Digest blake3(std::span<const std::uint8_t> bytes) {
  Blake3 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

}  // namespace kdx
