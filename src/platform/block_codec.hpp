#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace kdx {

// One decompression state: created for one chunk read and used for all of its blocks.
class BlockDecompressor {
 public:
  virtual ~BlockDecompressor() = default;
  // Decompresses one block's stored bytes into `out`, which is exactly the block's uncompressed
  // size and zero-filled; gives the number of bytes produced, or a description of the failure.
  virtual tl::expected<std::size_t, std::string> decompress(std::span<const std::uint8_t> stored,
                                                             std::span<std::uint8_t> out) = 0;
};

// A source of decompression states for one compression method.
class BlockCodec {
 public:
  virtual ~BlockCodec() = default;
  virtual tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const = 0;
};

}  // namespace kdx
