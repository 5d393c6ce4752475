/*
 * Turns the surface found for a stage card into its upper-case label, or none when no surface is
 * found.
 */
#include "app/state/surface_label.hpp"

#include "registry/menu_values.hpp"

namespace kdx {

std::optional<std::string> surface_label(const MenuCard& card) {
  auto surface = find_stage_surface(card);
  if (!surface) return std::nullopt;
  switch (*surface) {
    case Surface::Tarmac: return "TARMAC";
    case Surface::Gravel: return "GRAVEL";
    case Surface::Snow: return "SNOW";
  }
  return std::nullopt;
}

}  // namespace kdx
