/*
 * Renders a JSON failure as text, adding line and column only when known.
 */
#include "core/json/error.hpp"

#include <fmt/format.h>

namespace kdx {

std::string JsonError::message() const {
  if (!position) return text;
  return fmt::format("{} at line {} column {}", text, position->line, position->column);
}

}  // namespace kdx
