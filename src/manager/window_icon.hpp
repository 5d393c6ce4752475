#pragma once

struct GLFWwindow;

namespace kdx {

// Gives `window` the program's icon; an icon that does not decode leaves the window without one and
// says nothing.
void set_window_icon(GLFWwindow* window);

}  // namespace kdx
