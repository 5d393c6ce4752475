#pragma once

#include <cstdint>
#include <span>

namespace kdx {

// The program's icon: a 256x256 RGBA PNG, shown by the window and in the top bar.
std::span<const std::uint8_t> app_icon_png();

}  // namespace kdx
