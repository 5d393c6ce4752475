#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/cursor.hpp"
#include "registry/error.hpp"

namespace kdx {

// Turns a short read of container or package bytes into the layout failure that `phrase` names,
// so a reader can write KDX_TRY(or_layout(cursor.u32_le(), "truncated ...")).
template <typename T>
RegistryResult<T> or_layout(tl::expected<T, ShortRead>&& read, std::string_view phrase) {
  return std::move(read).map_error([phrase](const ShortRead&) { return RegistryError::unsupported(std::string(phrase)); });
}

}  // namespace kdx
