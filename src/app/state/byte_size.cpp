/*
 * Formats byte counts in decimal units.
 */
#include "app/state/byte_size.hpp"

#include <fmt/format.h>

namespace kdx {

std::string format_byte_size(std::uint64_t bytes) {
  const auto value = static_cast<double>(bytes);
  if (bytes < 1'000) return fmt::format("{} B", bytes);
  // Each branch divides by the unit of its own threshold: 1,500,000 bytes passes 1e6 and prints
  // "1.5 MB".
  if (bytes < 1'000'000) return fmt::format("{:.1f} KB", value / 1e3);
  if (bytes < 1'000'000'000) return fmt::format("{:.1f} MB", value / 1e6);
  return fmt::format("{:.2f} GB", value / 1e9);
}

}  // namespace kdx
