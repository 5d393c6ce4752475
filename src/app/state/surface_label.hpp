#pragma once

#include <optional>
#include <string>

#include "registry/menu_card.hpp"

namespace kdx {

// The surface a stage card shows: the first one known among the card's own, the location's, the
// first variant's, the words of the first variant's surface template row and the words of the
// location's template row, as "TARMAC", "GRAVEL" or "SNOW". None when nothing names one: there
// is no default.
std::optional<std::string> surface_label(const MenuCard& card);

}  // namespace kdx
