#pragma once
// The decompressor over a loaded Oodle runtime, the same on every system: only how the runtime's
// library is loaded and kept open differs.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "platform/oodle.hpp"

namespace kdx {

// OodleLZ_Decompress: compressed bytes and size, output and size, fuzz-safe, check CRC, verbosity,
// decode buffer base and size, callback and its data, decoder memory and size, thread phase.
using OodleDecompressFn = std::intptr_t (*)(const void*, std::intptr_t, void*, std::intptr_t, int, int, int, void*,
                                            std::intptr_t, void*, void*, void*, std::intptr_t, int);

// Decompresses blocks through `fn`, keeping `Library` (the open runtime) loaded while it lives.
template <typename Library>
class OodleState final : public BlockDecompressor {
 public:
  OodleState(std::unique_ptr<Library> library, OodleDecompressFn fn) : library_(std::move(library)), fn_(fn) {}

  tl::expected<std::size_t, std::string> decompress(std::span<const std::uint8_t> stored,
                                                     std::span<std::uint8_t> out) override {
    constexpr int kFuzzSafe = 1;
    constexpr int kUnthreaded = 3;
    std::intptr_t produced = fn_(stored.data(), static_cast<std::intptr_t>(stored.size()), out.data(),
                                 static_cast<std::intptr_t>(out.size()), kFuzzSafe, 0, 0, nullptr, 0, nullptr,
                                 nullptr, nullptr, 0, kUnthreaded);
    if (produced <= 0) return tl::unexpected(std::string("the Oodle runtime rejected the block"));
    return static_cast<std::size_t>(produced);
  }

 private:
  std::unique_ptr<Library> library_;
  OodleDecompressFn fn_;
};

}  // namespace kdx
