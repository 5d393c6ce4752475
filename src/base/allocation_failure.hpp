#pragma once

#include <new>
#include <stdexcept>
#include <system_error>

#include <tl/expected.hpp>

namespace kdx {

// Runs `work`, which returns a tl::expected, so that an allocation failure inside it comes back
// as an error value instead of an exception that would end the program: sizes read from outside
// data may ask for anything. An allocation failure is std::bad_alloc, or std::length_error from a
// container asked for more than it can ever hold; it becomes `fail(code)` with the system's own
// "not enough memory" code. Other exceptions are program faults and pass on.
template <typename Work, typename Fail>
auto catching_allocation_failure(Work&& work, Fail&& fail) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return tl::unexpected(fail(std::make_error_code(std::errc::not_enough_memory)));
}

}  // namespace kdx
