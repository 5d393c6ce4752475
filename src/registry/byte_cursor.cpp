/*
 * Implements ByteCursor's reads on top of Cursor. Only read_bytes checks bounds and builds the
 * error texts. Each fixed-width and string read is layered on it through KDX_TRY, so any failure
 * returns early with that error.
 */
#include "registry/byte_cursor.hpp"

#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

RegistryResult<std::span<const std::uint8_t>> ByteCursor::read_bytes(std::uint64_t n) {
  const std::uint64_t pos = position();
  // Tested before the sum so that pos + n below cannot wrap past the top of 64 bits.
  if (n > std::numeric_limits<std::uint64_t>::max() - pos)
    return tl::unexpected(RegistryError::unsupported("integer overflow reading DataTable"));
  if (pos + n > size())
    return tl::unexpected(RegistryError::unsupported(
        fmt::format("unexpected EOF at offset {} (need {} bytes, len {})", pos, n, size())));
  // Both checks run before the Cursor is asked for bytes, so its result is dereferenced without a
  // test.
  return *cursor_.bytes(static_cast<std::size_t>(n));
}

namespace {

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Byte i lands at bit 8*i: {0x34, 0x12} gives 0x1234.
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

RegistryResult<std::uint8_t> ByteCursor::read_u8() { return KDX_TRY(read_bytes(1))[0]; }
RegistryResult<std::uint16_t> ByteCursor::read_u16() {
  return static_cast<std::uint16_t>(little_endian(KDX_TRY(read_bytes(2))));
}
RegistryResult<std::uint32_t> ByteCursor::read_u32() {
  return static_cast<std::uint32_t>(little_endian(KDX_TRY(read_bytes(4))));
}
// Keeps the bit pattern: 0xFFFFFFFF reads as -1.
RegistryResult<std::int32_t> ByteCursor::read_i32() { return static_cast<std::int32_t>(KDX_TRY(read_u32())); }
RegistryResult<std::uint64_t> ByteCursor::read_u64() { return little_endian(KDX_TRY(read_bytes(8))); }

RegistryResult<std::optional<std::string>> ByteCursor::read_fstring() {
  const std::int32_t length = KDX_TRY(read_i32());
  if (length == 0) return std::optional<std::string>{};
  // A positive length counts bytes including any NUL, a negative one counts UTF-16 units; i32::MIN
  // is refused as a length.
  if (length == std::numeric_limits<std::int32_t>::min())
    return tl::unexpected(RegistryError::unsupported("invalid i32::MIN fstring length"));
  if (length > 0) {
    auto bytes = KDX_TRY(read_bytes(static_cast<std::uint64_t>(length)));
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only one trailing NUL is dropped: length 5 over "abcd\0" yields "abcd".
    if (text.back() == '\0') text.remove_suffix(1);
    return std::optional<std::string>{utf8_lossy(text)};
  }
  // Length -3 reads 6 bytes as 3 little-endian units; a final zero unit is dropped, leaving 2.
  const std::uint64_t units = static_cast<std::uint64_t>(-static_cast<std::int64_t>(length));
  auto bytes = KDX_TRY(read_bytes(2 * units));
  std::vector<std::uint16_t> decoded(units);
  for (std::size_t i = 0; i < units; ++i)
    decoded[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  if (decoded.back() == 0) decoded.pop_back();
  return std::optional<std::string>{utf16_units_to_string(decoded)};
}

// For callers that do not tell an absent string from an empty one; it still fails whenever
// read_fstring fails.
RegistryResult<std::string> ByteCursor::read_fstring_or_empty() {
  auto text = KDX_TRY(read_fstring());
  return text ? std::move(*text) : std::string{};
}

}  // namespace kdx
