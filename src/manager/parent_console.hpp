#pragma once

namespace kdx {

// Windows starts a windowed program without standard output when it runs from a console: this
// attaches the console of the program that started it and points stdout and stderr at it, so the
// command-line modes print where they were asked. Streams the parent already redirected (to a file
// or a pipe) are kept as they are.
void attach_parent_console();

}  // namespace kdx
