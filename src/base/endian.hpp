#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace kdx {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `width` bytes of `value`, least significant first.
inline void push_le(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Appends the low `width` bytes of `value`, most significant first.
inline void push_be(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void push_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
inline void push_u16_le(Bytes& out, std::uint16_t v) { push_le(out, v, 2); }
inline void push_u24_le(Bytes& out, std::uint32_t v) { push_le(out, v, 3); }
inline void push_u32_le(Bytes& out, std::uint32_t v) { push_le(out, v, 4); }
inline void push_i32_le(Bytes& out, std::int32_t v) { push_le(out, static_cast<std::uint32_t>(v), 4); }
inline void push_u40_le(Bytes& out, std::uint64_t v) { push_le(out, v, 5); }
inline void push_u64_le(Bytes& out, std::uint64_t v) { push_le(out, v, 8); }
inline void push_i64_le(Bytes& out, std::int64_t v) { push_le(out, static_cast<std::uint64_t>(v), 8); }
inline void push_u16_be(Bytes& out, std::uint16_t v) { push_be(out, v, 2); }
inline void push_u40_be(Bytes& out, std::uint64_t v) { push_be(out, v, 5); }
inline void push_f32_le(Bytes& out, float v) { push_u32_le(out, std::bit_cast<std::uint32_t>(v)); }
inline void push_f64_le(Bytes& out, double v) { push_u64_le(out, std::bit_cast<std::uint64_t>(v)); }
inline void push_bytes(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Reads 4 or 8 bytes at `at`, least significant first; the caller has checked that they are there.
inline std::uint32_t load_u32_le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint64_t load_u64_le(std::span<const std::uint8_t> b, std::size_t at) {
  return load_u32_le(b, at) | (static_cast<std::uint64_t>(load_u32_le(b, at + 4)) << 32);
}

// Overwrites 4 bytes at `offset` (which the caller has already written) with `v`, least significant first.
inline void patch_u32_le(Bytes& out, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace kdx
