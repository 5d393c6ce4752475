#pragma once
// The decompressor over a loaded Oodle runtime and the search for that runtime, the same on every
// system: only how the runtime's library is loaded and kept open differs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "base/path_text.hpp"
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

// Loads the first of `names` present in `program_folder` with `load` (a path to the open `Library`
// or the system's reason) and finds its decompressor. The folder is made absolute, so the system's
// loader never searches any other folder.
template <typename Library, typename Names, typename Load>
tl::expected<std::unique_ptr<BlockDecompressor>, std::string> load_oodle_state(
    const std::filesystem::path& program_folder, const Names& names, Load load) {
  if (program_folder.empty()) return tl::unexpected(std::string("no Oodle runtime: the program's folder is unknown"));
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(program_folder, ec);
  if (ec) return tl::unexpected(fmt::format("no Oodle runtime: {}", ec.message()));
  for (const auto& name : names) {
    std::filesystem::path candidate = folder / name;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    tl::expected<std::unique_ptr<Library>, std::string> library = load(candidate);
    if (!library)
      return tl::unexpected(
          fmt::format("cannot load the Oodle runtime {}: {}", path_to_utf8(candidate), library.error()));
    auto fn = reinterpret_cast<OodleDecompressFn>((*library)->symbol("OodleLZ_Decompress"));
    if (!fn) return tl::unexpected(fmt::format("the Oodle runtime {} has no OodleLZ_Decompress", path_to_utf8(candidate)));
    return std::make_unique<OodleState<Library>>(std::move(*library), fn);
  }
  return tl::unexpected(fmt::format("no Oodle runtime: {} is not in the program's folder {}",
                                    path_to_utf8(std::filesystem::path(names[0])), path_to_utf8(folder)));
}

}  // namespace kdx
