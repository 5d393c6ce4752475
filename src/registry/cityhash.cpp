/*
 * Computes the unseeded 64-bit CityHash of a byte span. compute_cityhash64 picks a routine by
 * length. Inputs of up to 16, 17 to 32 and 33 to 64 bytes each mix a few little-endian words taken
 * from both ends. Longer input first seeds its state from the last 64 bytes, then folds each
 * earlier 64-byte piece through weak_hash_len32_with_seeds. All arithmetic wraps modulo 2^64.
 */
#include "registry/cityhash.hpp"

#include <bit>
#include <utility>

namespace kdx {

namespace {

constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr std::uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr std::uint64_t k2 = 0x9ae16a3b2f90404fULL;

// Reads 8 bytes as a little-endian word whatever the host byte order, building from p[7] down to
// p[0].
std::uint64_t fetch64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint64_t fetch32(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(p[0]) | (static_cast<std::uint64_t>(p[1]) << 8) |
         (static_cast<std::uint64_t>(p[2]) << 16) | (static_cast<std::uint64_t>(p[3]) << 24);
}

// Rotates right, not left.
std::uint64_t rotate(std::uint64_t v, int shift) { return std::rotr(v, shift); }
std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }
// Reverses the word's byte order through a GCC/Clang builtin.
std::uint64_t bswap(std::uint64_t v) { return __builtin_bswap64(v); }

// Two rounds of xor, multiply by mul and xor-shift by 47 mix u and v; the two-argument overload
// supplies a fixed multiplier.
std::uint64_t hash_len16(std::uint64_t u, std::uint64_t v, std::uint64_t mul) {
  std::uint64_t a = (u ^ v) * mul;
  a ^= (a >> 47);
  std::uint64_t b = (v ^ a) * mul;
  b ^= (b >> 47);
  return b * mul;
}

std::uint64_t hash_len16(std::uint64_t u, std::uint64_t v) { return hash_len16(u, v, 0x9ddfea08eb382d69ULL); }

std::uint64_t hash_len_0_to_16(const std::uint8_t* s, std::size_t len) {
  if (len >= 8) {
    // For 8 to 16 bytes the first and last words may overlap: len 12 reads bytes 0-7 and 4-11.
    std::uint64_t mul = k2 + len * 2;
    std::uint64_t a = fetch64(s) + k2;
    std::uint64_t b = fetch64(s + len - 8);
    std::uint64_t c = rotate(b, 37) * mul + a;
    std::uint64_t d = (rotate(a, 25) + b) * mul;
    return hash_len16(c, d, mul);
  }
  if (len >= 4) {
    std::uint64_t mul = k2 + len * 2;
    std::uint64_t a = fetch32(s);
    return hash_len16(len + (a << 3), fetch32(s + len - 4), mul);
  }
  if (len > 0) {
    // For 1 to 3 bytes the first, middle and last byte are used: len 3 takes s[0], s[1] and s[2],
    // while len 1 takes s[0] three times.
    std::uint32_t y = static_cast<std::uint32_t>(s[0]) + (static_cast<std::uint32_t>(s[len >> 1]) << 8);
    std::uint32_t z = static_cast<std::uint32_t>(len) + (static_cast<std::uint32_t>(s[len - 1]) << 2);
    return shift_mix(y * k2 ^ z * k0) * k2;
  }
  // An empty input hashes to k2.
  return k2;
}

std::uint64_t hash_len_17_to_32(const std::uint8_t* s, std::size_t len) {
  // Takes two words from the front and two from the back, overlapping when len is under 32.
  std::uint64_t mul = k2 + len * 2;
  std::uint64_t a = fetch64(s) * k1;
  std::uint64_t b = fetch64(s + 8);
  std::uint64_t c = fetch64(s + len - 8) * mul;
  std::uint64_t d = fetch64(s + len - 16) * k2;
  return hash_len16(rotate(a + b, 43) + rotate(c, 30) + d, a + rotate(b + k2, 18) + c, mul);
}

std::uint64_t hash_len_33_to_64(const std::uint8_t* s, std::size_t len) {
  std::uint64_t mul = k2 + len * 2;
  std::uint64_t a = fetch64(s) * k2;
  std::uint64_t b = fetch64(s + 8);
  // Reads 32 bytes from each end; for len under 64 the two halves overlap.
  std::uint64_t c = fetch64(s + len - 24);
  std::uint64_t d = fetch64(s + len - 32);
  std::uint64_t e = fetch64(s + 16) * k2;
  std::uint64_t f = fetch64(s + 24) * 9;
  std::uint64_t g = fetch64(s + len - 8);
  std::uint64_t h = fetch64(s + len - 16) * mul;
  std::uint64_t u = rotate(a + g, 43) + (rotate(b, 30) + c) * 9;
  std::uint64_t v = ((a + g) ^ d) + f + 1;
  std::uint64_t w = bswap((u + v) * mul) + h;
  std::uint64_t x = rotate(e + f, 42) + c;
  std::uint64_t y = (bswap((v + w) * mul) + g) * mul;
  std::uint64_t z = e + f + c;
  a = bswap((x + z) * mul + y) + b;
  b = shift_mix((z + a) * mul + d + h) * mul;
  return b + x;
}

using Pair = std::pair<std::uint64_t, std::uint64_t>;

// Folds 32 bytes at s into the seed pair a, b and returns the new pair, the state carried through
// the long-input loop.
Pair weak_hash_len32_with_seeds(const std::uint8_t* s, std::uint64_t a, std::uint64_t b) {
  std::uint64_t w = fetch64(s), x = fetch64(s + 8), y = fetch64(s + 16), z = fetch64(s + 24);
  a += w;
  b = rotate(b + a + z, 21);
  std::uint64_t c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

}  // namespace

std::uint64_t compute_cityhash64(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* s = bytes.data();
  std::size_t len = bytes.size();
  if (len <= 16) return hash_len_0_to_16(s, len);
  if (len <= 32) return hash_len_17_to_32(s, len);
  if (len <= 64) return hash_len_33_to_64(s, len);

  // Longer inputs: 56 bytes of state over 64-byte pieces, seeded from the last 64 bytes.
  std::uint64_t x = fetch64(s + len - 40);
  std::uint64_t y = fetch64(s + len - 16) + fetch64(s + len - 56);
  std::uint64_t z = hash_len16(fetch64(s + len - 48) + len, fetch64(s + len - 24));
  Pair v = weak_hash_len32_with_seeds(s + len - 64, len, z);
  Pair w = weak_hash_len32_with_seeds(s + len - 32, y + k1, x);
  x = x * k1 + fetch64(s);
  // Rounds len - 1 down to a multiple of 64, the bytes the loop walks from the front: len 100
  // gives one round, len 129 two. Since len exceeds 64 the count is at least 64, so the do-while
  // body always runs; the tail was already taken in by the seeds.
  len = (len - 1) & ~static_cast<std::size_t>(63);
  do {
    x = rotate(x + y + v.first + fetch64(s + 8), 37) * k1;
    y = rotate(y + v.second + fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + fetch64(s + 40);
    z = rotate(z + w.first, 33) * k1;
    v = weak_hash_len32_with_seeds(s, v.second * k1, x + w.first);
    w = weak_hash_len32_with_seeds(s + 32, z + w.second, y + fetch64(s + 16));
    // Exchanges z and x, so each round's rotated value feeds the other slot in the next round.
    std::swap(z, x);
    s += 64;
    len -= 64;
  } while (len != 0);
  // Combines both pairs with y, z and x into the final word.
  return hash_len16(hash_len16(v.first, w.first) + shift_mix(y) * k1 + z, hash_len16(v.second, w.second) + x);
}

std::uint64_t compute_cityhash64(std::string_view bytes) {
  // Reinterprets the characters as bytes, so text hashes the same as its bytes passed as a span.
  return compute_cityhash64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace kdx
