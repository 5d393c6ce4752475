#pragma once

#include <cstdint>

namespace kdx {

// A reference to a package's NameMap entry, as rows and property values store it.
struct FName {
  std::uint32_t index = 0;   // position in the package's names
  std::uint32_t number = 0;  // instance number, carried as read

  bool operator==(const FName&) const = default;
};

}  // namespace kdx
