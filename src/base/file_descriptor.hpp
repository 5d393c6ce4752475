#pragma once
// What the shared file code needs of each system's own: closing a descriptor.

namespace kdx {

// Closes `fd` when it is open and marks it closed (-1).
void close_fd(int& fd);

}  // namespace kdx
