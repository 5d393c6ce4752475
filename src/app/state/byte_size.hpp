#pragma once

#include <cstdint>
#include <string>

namespace kdx {

// A byte count in decimal units for display: "999 B", "1.0 KB", "1000.0 KB", "1.0 MB",
// "84.20 GB". The unit changes only when the count reaches the next power of 1,000.
std::string format_byte_size(std::uint64_t bytes);

}  // namespace kdx
