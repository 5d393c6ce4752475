#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kdx {

// Bytes that never change once made, such as a contact-sheet image. Copies share one buffer, so
// copying a row, a plan or a whole state never copies the image itself; nothing can write through
// any copy.
class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(std::vector<std::uint8_t> bytes) : block_(std::make_shared<const Block>(std::move(bytes))) {}

  std::span<const std::uint8_t> span() const {
    if (!block_) return {};
    return block_->bytes;
  }
  const std::uint8_t* data() const { return span().data(); }
  std::size_t size() const { return span().size(); }
  bool empty() const { return size() == 0; }

  // The lower-case hexadecimal SHA-256 of the bytes, computed once for the buffer on first use
  // (from any thread) and shared by every copy.
  const std::string& sha256() const;

  // Equal content, whether or not the buffer is shared.
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    auto x = a.span();
    auto y = b.span();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  struct Block {
    explicit Block(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}
    const std::vector<std::uint8_t> bytes;
    mutable std::once_flag digest_once;
    mutable std::string digest;
  };
  std::shared_ptr<const Block> block_;
};

}  // namespace kdx
