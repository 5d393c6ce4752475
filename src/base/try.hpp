#pragma once

#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace kdx::detail {

// Moves the value out of a successful result (nothing for a result without a value).
template <typename R>
auto take_value(R&& result) {
  using T = typename std::remove_cvref_t<R>::value_type;
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return T(std::move(*result));
  }
}

}  // namespace kdx::detail

// Propagates the error of a failed result out of the enclosing function and yields the value
// otherwise, so a sequence of fallible steps reads as flat lines.
#define KDX_TRY(...)                                                   \
  ({                                                                   \
    auto&& kdx_try_result_ = (__VA_ARGS__);                            \
    if (!kdx_try_result_.has_value())                                  \
      return tl::unexpected(std::move(kdx_try_result_).error());       \
    ::kdx::detail::take_value(kdx_try_result_);                        \
  })
