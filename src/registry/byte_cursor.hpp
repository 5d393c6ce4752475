#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/cursor.hpp"
#include "registry/error.hpp"

namespace kdx {

// The reader of DataTable export bytes: little-endian reads whose failures carry the layout
// phrases of the DataTable codec (integer overflow, unexpected EOF with position, need and length).
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> data, std::uint64_t position = 0) : cursor_(data, position) {}

  std::uint64_t position() const { return cursor_.position(); }
  std::uint64_t size() const { return cursor_.size(); }
  std::uint64_t remaining() const { return cursor_.remaining(); }

  RegistryResult<std::span<const std::uint8_t>> read_bytes(std::uint64_t n);
  RegistryResult<std::uint8_t> read_u8();
  RegistryResult<std::uint16_t> read_u16();
  RegistryResult<std::int32_t> read_i32();
  RegistryResult<std::uint32_t> read_u32();
  RegistryResult<std::uint64_t> read_u64();

  // An engine string: none for length 0; a trailing NUL (or 0 unit) is dropped; UTF-8 and UTF-16
  // are decoded with U+FFFD for what does not decode.
  RegistryResult<std::optional<std::string>> read_fstring();
  // The same, with an empty text for length 0.
  RegistryResult<std::string> read_fstring_or_empty();

 private:
  Cursor cursor_;
};

}  // namespace kdx
