#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kdx {

// One file of assets/ compiled into the program, with the SHA-256 it had at build time.
struct EmbeddedAsset {
  std::string_view file;
  std::span<const std::uint8_t> bytes;
  std::string_view sha256;
};

// Every embedded asset.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace kdx
