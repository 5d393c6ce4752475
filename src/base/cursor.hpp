/*
 * Reads binary data from a borrowed byte span without reading past its end. Every read goes
 * through bytes, which checks the count against what remains, advances the position only on
 * success and reports a shortfall as a ShortRead value. The fixed-width readers build their result
 * from that span in little- or big-endian order. The span must outlive the Cursor, and the spans
 * it returns point into it.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include <tl/expected.hpp>

namespace kdx {

// A read that wanted more bytes than remain.
struct ShortRead {
  // Position when the read failed; for seek, the position before it.
  std::size_t offset = 0;
  // Bytes asked for; for seek, the target position.
  std::size_t wanted = 0;
  // Bytes left at offset; for seek, the span's size.
  std::size_t available = 0;
};

// Bounds-checked reader over a byte span: every read checks the bytes left and fails as a value.
class Cursor {
 public:
  Cursor() = default;
  explicit Cursor(std::span<const std::uint8_t> data, std::size_t position = 0)
      : data_(data), pos_(position <= data.size() ? position : data.size()) {}

  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  tl::expected<void, ShortRead> seek(std::size_t position) {
    // The target may equal size, leaving the cursor at its end; a failed seek leaves the position
    // unchanged.
    if (position > data_.size()) return tl::unexpected(ShortRead{pos_, position, data_.size()});
    pos_ = position;
    return {};
  }
  tl::expected<void, ShortRead> skip(std::size_t n) { return bytes(n).map([](auto) {}); }

  tl::expected<std::span<const std::uint8_t>, ShortRead> bytes(std::size_t n) {
    // Comparing with remaining() rather than adding n to pos_ means a huge n cannot overflow.
    if (n > remaining()) return tl::unexpected(ShortRead{pos_, n, remaining()});
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  tl::expected<std::uint8_t, ShortRead> u8() { return le<std::uint8_t>(1); }
  tl::expected<std::uint16_t, ShortRead> u16_le() { return le<std::uint16_t>(2); }
  // Three bytes into 32 bits, the top byte zero.
  tl::expected<std::uint32_t, ShortRead> u24_le() { return le<std::uint32_t>(3); }
  tl::expected<std::uint32_t, ShortRead> u32_le() { return le<std::uint32_t>(4); }
  tl::expected<std::uint64_t, ShortRead> u40_le() { return le<std::uint64_t>(5); }
  tl::expected<std::uint64_t, ShortRead> u64_le() { return le<std::uint64_t>(8); }
  // Reinterprets the unsigned value as two's complement.
  tl::expected<std::int32_t, ShortRead> i32_le() { return u32_le().map([](std::uint32_t v) { return static_cast<std::int32_t>(v); }); }
  tl::expected<std::int64_t, ShortRead> i64_le() { return u64_le().map([](std::uint64_t v) { return static_cast<std::int64_t>(v); }); }
  tl::expected<std::uint16_t, ShortRead> u16_be() { return be<std::uint16_t>(2); }
  tl::expected<std::uint32_t, ShortRead> u32_be() { return be<std::uint32_t>(4); }
  tl::expected<std::uint64_t, ShortRead> u40_be() { return be<std::uint64_t>(5); }
  tl::expected<float, ShortRead> f32_le() { return u32_le().map([](std::uint32_t v) { return std::bit_cast<float>(v); }); }
  tl::expected<double, ShortRead> f64_le() { return u64_le().map([](std::uint64_t v) { return std::bit_cast<double>(v); }); }

 private:
  template <typename T>
  tl::expected<T, ShortRead> le(std::size_t width) {
    auto span = bytes(width);
    if (!span) return tl::unexpected(span.error());
    T value = 0;
    // Byte i lands at bit 8*i: bytes 01 02 03 read as 0x030201.
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<T>(static_cast<T>((*span)[i]) << (8 * i));
    return value;
  }
  template <typename T>
  tl::expected<T, ShortRead> be(std::size_t width) {
    auto span = bytes(width);
    if (!span) return tl::unexpected(span.error());
    T value = 0;
    // Each byte shifts in below the earlier ones: bytes 01 02 read as 0x0102.
    for (std::size_t i = 0; i < width; ++i) value = static_cast<T>((value << 8) | (*span)[i]);
    return value;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace kdx
