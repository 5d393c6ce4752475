/*
 * Maps Surface and ReleaseChannel values to their stored text.
 */
#include "core/records/menu_card.hpp"

namespace kdx {

std::string_view surface_text(Surface surface) {
  switch (surface) {
    case Surface::Tarmac: return "tarmac";
    case Surface::Gravel: return "gravel";
    case Surface::Snow: return "snow";
  }
  // Reached only for a value outside the three cases, which falls back to "tarmac".
  return "tarmac";
}

std::string_view release_channel_text(ReleaseChannel channel) {
  return channel == ReleaseChannel::Draft ? "draft" : "release";
}

}  // namespace kdx
