/*
 * Reads a variable with getenv and copies the value out of the library's storage.
 */
#include <cstdlib>

#include "platform/environment.hpp"

namespace kdx {

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace kdx
