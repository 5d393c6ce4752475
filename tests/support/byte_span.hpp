#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kdx::test {

// The bytes of a text, for readers that take a byte span.
inline std::span<const std::uint8_t> byte_span(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kdx::test
