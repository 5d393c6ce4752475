#pragma once
// The body of the central panel: the notices and banners that apply, then the current screen's
// content. The child drawers fill requests and flags; the body acts on them once they return.

namespace kdx {

struct ManagerApp;

// Draws the body inside the central scroll area, once per frame, and applies the clicks of its
// children to the application.
void draw_screen_body(ManagerApp& app);

}  // namespace kdx
