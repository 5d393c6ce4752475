/*
 * Returns the icon's embedded bytes as a span over the linked-in array.
 */
#include "app/app_icon.hpp"

#include <cstddef>

namespace kdx {

namespace embedded {
extern const std::uint8_t app_icon_png[];
extern const std::size_t app_icon_png_size;
}  // namespace embedded

std::span<const std::uint8_t> app_icon_png() { return {embedded::app_icon_png, embedded::app_icon_png_size}; }

}  // namespace kdx
