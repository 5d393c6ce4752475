#include "base/sibling.hpp"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

std::atomic<std::uint64_t> stamp_counter{1};

std::filesystem::path sibling_path(const std::filesystem::path& target, const char* marker) {
  std::string name = path_to_utf8(target.filename());
  if (name.empty() || name == ".." || name == "." || !is_valid_utf8(name)) name = "file";
  return target.parent_path() / path_from_utf8(name + marker + unique_stamp());
}

}  // namespace

std::uint64_t next_stamp_counter() { return stamp_counter.fetch_add(1, std::memory_order_seq_cst); }

std::string unique_stamp() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  std::uint64_t clock = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  return fmt::format("{}_{}", clock, next_stamp_counter());
}

std::filesystem::path temp_sibling_path(const std::filesystem::path& target) { return sibling_path(target, ".kdx_tmp_"); }

std::filesystem::path backup_sibling_path(const std::filesystem::path& target) { return sibling_path(target, ".kdx_bak_"); }

}  // namespace kdx
