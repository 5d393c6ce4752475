/*
 * Test helpers that write and read whole files as raw bytes, and build a file name that is not
 * valid Unicode in the form the current system stores names.
 */
#include "support/files.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/path_text.hpp"

namespace kdx::test {

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  // Parent folders are made first, so a test can write a deep path in an empty temporary folder.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Any failure to open or write aborts the run, so no test goes on with a half-written file.
  if (!out) std::abort();
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path non_unicode_name(std::string_view before, std::string_view after) {
#ifdef _WIN32
  constexpr std::string_view kBroken = "\xED\xA0\x80";  // U+D800 alone, as a path's bytes carry it
#else
  constexpr std::string_view kBroken = "\xFF";
#endif
  return path_from_utf8(std::string(before).append(kBroken).append(after));
}

}  // namespace kdx::test
