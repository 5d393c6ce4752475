#pragma once

#include <string_view>

namespace kdx {

// A heading in `archivo-black` at 20 points, 4 points of space, then a one-point rule across the
// remaining width at the cursor; the rule takes no room, so the next element starts on it.
void draw_section_heading(std::string_view text);

}  // namespace kdx
