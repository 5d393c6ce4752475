#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace kdx {

// Where reading stopped: the line counted from 1, the column counted in bytes within the line.
struct JsonPosition {
  std::size_t line = 1;
  std::size_t column = 0;
  bool operator==(const JsonPosition&) const = default;
};

// A failure of the record JSON reader or writer: the reader's text and, when known, the position.
struct JsonError {
  std::string text;
  std::optional<JsonPosition> position;

  // The text followed by " at line L column C" when the position is known.
  std::string message() const;
  bool operator==(const JsonError&) const = default;
};

template <typename T>
using JsonResult = tl::expected<T, JsonError>;
using JsonStatus = JsonResult<void>;

// Wraps a reader or writer failure as the core's JSON error kind.
inline CoreError to_core_error(const JsonError& error) { return CoreError::json(error.message()); }

}  // namespace kdx
