#pragma once

#include <cstdint>
#include <filesystem>

namespace kdx::test {

// A valid unsigned pack of stage "s" whose .ucas is the stage container's followed by
// pseudo-random filler up to `payload_bytes`; the payload is also left as a plain file.
struct BigPack {
  std::filesystem::path pack;
  std::filesystem::path payload;
};
BigPack write_big_pack(const std::filesystem::path& folder, std::uint64_t payload_bytes);

}  // namespace kdx::test
