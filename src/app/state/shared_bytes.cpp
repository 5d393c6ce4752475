/*
 * Computes a buffer's SHA-256 once per shared block; an object without a buffer hashes as empty
 * input.
 */
#include "app/state/shared_bytes.hpp"

#include "base/digest.hpp"

namespace kdx {

const std::string& SharedBytes::sha256() const {
  if (!block_) {
    // One static digest of empty input is shared by every object that has no buffer.
    static const std::string empty = sha256_hex(std::span<const std::uint8_t>());
    return empty;
  }
  std::call_once(block_->digest_once, [block = block_.get()] { block->digest = sha256_hex(block->bytes); });
  return block_->digest;
}

}  // namespace kdx
