/*
 * Checks that catching_allocation_failure returns the function's value, turns std::bad_alloc into
 * the mapped not_enough_memory error, and lets any other exception through.
 */
#include "base/allocation_failure.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kdx {
namespace {

using Result = tl::expected<std::size_t, std::error_code>;
const auto as_error = [](std::error_code ec) { return ec; };

TEST(AllocationFailure, BecomesAnErrorValueAndEverythingElsePassesOn) {
  EXPECT_EQ(catching_allocation_failure([]() -> Result { return 7; }, as_error), Result(7));
  const Result no_memory = tl::unexpected(std::make_error_code(std::errc::not_enough_memory));
  EXPECT_EQ(catching_allocation_failure([]() -> Result { throw std::bad_alloc(); }, as_error), no_memory);
  // A size no container can hold, as a hostile count would ask for.
  auto huge = []() -> Result {
    std::vector<std::uint64_t> v;
    // reserve beyond max_size throws std::length_error rather than std::bad_alloc, yet the result
    // must still be the memory error, so that case counts as allocation failure too.
    v.reserve(v.max_size() + 1);
    return v.capacity();
  };
  EXPECT_EQ(catching_allocation_failure(huge, as_error), no_memory);
  EXPECT_THROW(catching_allocation_failure([]() -> Result { throw std::runtime_error("a fault"); }, as_error),
               std::runtime_error);
}

}  // namespace
}  // namespace kdx
