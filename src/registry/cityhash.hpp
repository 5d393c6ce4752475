#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kdx {

// CityHash64 of CityHash version 1.1, without seed: the hash behind the engine's package,
// container and name ids (the 1.0 releases give other values for short inputs).
std::uint64_t compute_cityhash64(std::span<const std::uint8_t> bytes);
std::uint64_t compute_cityhash64(std::string_view bytes);

}  // namespace kdx
