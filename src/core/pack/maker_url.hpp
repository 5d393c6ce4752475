#pragma once

#include <string_view>

#include "core/error.hpp"

namespace kdx {

inline constexpr std::size_t MAX_MAKER_URL_BYTES = 256;

// Whether a link may be opened in the browser: https only, a plain ASCII host name with a real
// top-level domain, no user information or port, no characters a shell or browser could misread.
CoreResult<void> validate_maker_url(std::string_view url);

}  // namespace kdx
