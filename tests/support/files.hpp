#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kdx::test {

// Writes `text` to `path`, creating the missing folders; aborts the test run on failure.
void write_text_file(const std::filesystem::path& path, std::string_view text);
// The whole content of a file; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

}  // namespace kdx::test
