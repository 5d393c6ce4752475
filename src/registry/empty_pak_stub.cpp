#include "registry/container_writer.hpp"

namespace kdx {

namespace {

using Stub = std::array<std::uint8_t, 347>;

constexpr void put_le(Stub& out, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint8_t hex_digit(char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); }

constexpr void put_sha1(Stub& out, std::size_t at, const char (&hex)[41]) {
  for (std::size_t i = 0; i < 20; ++i) out[at + i] = static_cast<std::uint8_t>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
}

// An Unreal pak of version 11 with no files: the primary index (bytes 0 to 113), its empty path
// hash index and full directory index (114 to 125) and the 221-byte footer (126 to 346).
constexpr Stub make_empty_pak() {
  Stub s{};
  put_le(s, 0, 10, 4);  // mount point "../../../" with its NUL
  for (std::size_t i = 0; i < 9; ++i) s[4 + i] = static_cast<std::uint8_t>(kMountPoint[i]);
  put_le(s, 14, 0, 4);    // file count
  put_le(s, 18, 0, 8);    // path hash seed
  put_le(s, 26, 1, 4);    // has path hash index
  put_le(s, 30, 114, 8);  // its offset and size
  put_le(s, 38, 8, 8);
  put_sha1(s, 46, "05fe405753166f125559e7c9ac558654f107c7e9");
  put_le(s, 66, 1, 4);    // has full directory index
  put_le(s, 70, 122, 8);  // its offset and size
  put_le(s, 78, 4, 8);
  put_sha1(s, 86, "9069ca78e7450a285173431b3e52c5c25299e473");
  put_le(s, 106, 0, 4);  // encoded entries size
  put_le(s, 110, 0, 4);  // unencoded entry count
  // 114: path hash index (8 zero bytes); 122: full directory index (4 zero bytes);
  // 126: encryption key guid (16 zero bytes); 142: index not encrypted.
  put_le(s, 143, 0x5A6F12E1, 4);  // magic
  put_le(s, 147, 11, 4);          // version
  put_le(s, 151, 0, 8);           // index offset and size
  put_le(s, 159, 114, 8);
  put_sha1(s, 167, "ace857fc068a791ca324a99e384f0629d18c6c4d");
  // 187: five empty 32-byte compression method names.
  return s;
}

}  // namespace

const std::array<std::uint8_t, 347> EMPTY_PAK_STUB_347 = make_empty_pak();

}  // namespace kdx
