#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kdx {

// Bytes that never change once made, such as a contact-sheet image. Copies share one buffer, so
// copying a row, a plan or a whole state never copies the image itself; nothing can write through
// any copy.
class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(std::vector<std::uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

  std::span<const std::uint8_t> span() const {
    if (!bytes_) return {};
    return *bytes_;
  }
  const std::uint8_t* data() const { return span().data(); }
  std::size_t size() const { return span().size(); }
  bool empty() const { return size() == 0; }

  // Equal content, whether or not the buffer is shared.
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    auto x = a.span();
    auto y = b.span();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace kdx
