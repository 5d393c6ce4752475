#pragma once

#include <cstdint>
#include <vector>

namespace kdx {

inline constexpr int kPlaceholderArtWidth = 320;
inline constexpr int kPlaceholderArtHeight = 180;

// A synthetic stage image for the rendered interface states: a 320 x 180 JPEG (quality 75) of
// four coloured tiles on a dark background. An encoding failure gives the bytes made so far.
std::vector<std::uint8_t> make_placeholder_art_jpeg();

}  // namespace kdx
