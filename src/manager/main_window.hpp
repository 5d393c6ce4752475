#pragma once

// Window mode: the application object of the main window, made by the shell's application creator.

#include <string>
#include <vector>

#include "manager/window_shell.hpp"

namespace kdx {

// The creator the window shell calls once: it installs the theme and fonts on the shell's GUI
// context, so the first frame has the program's look, and starts the application object with the
// whole command line (the program's path first), the window's textures and its waker. Fails when
// the application cannot start (a thread the system would not start).
ApplicationCreator make_app(std::vector<std::string> args);

}  // namespace kdx
