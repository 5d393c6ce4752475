#pragma once

#include <imgui.h>

namespace kdx {

// Installs the interface's fonts, dark colour scheme and scroll-bar style on `context`. Running it
// again on the same context gives the same result and leaves the font atlas as it is.
void setup_theme_and_fonts(ImGuiContext* context);

}  // namespace kdx
