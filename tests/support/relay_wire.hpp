#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the TLS relay (tests/tls_relay) and the Windows tests that use it both read of its
// control connections: counts and lines, each bounded.

namespace kdx::test::relay_wire {

constexpr std::size_t kMaxLineBytes = 1024;

// A decimal count of at most `max`, with nothing around it.
inline std::optional<std::size_t> count_of(std::string_view text, std::size_t max) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// One line without its "\n", read a byte at a time through `read_byte` (false at the end of the
// connection); none at the end or past the line limit.
template <class ReadByte>
std::optional<std::string> read_line(ReadByte read_byte) {
  std::string line;
  char c = 0;
  while (line.size() < kMaxLineBytes) {
    if (!read_byte(c)) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

}  // namespace kdx::test::relay_wire
