#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kdx::test {

// Writes `text` to `path`, creating the missing folders; aborts the test run on failure.
void write_text_file(const std::filesystem::path& path, std::string_view text);
// The whole content of a file; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// A file name that is not valid Unicode, in the form this system has: `before`, then a byte that is
// no UTF-8 on Linux or an unpaired surrogate on Windows, then `after`.
std::filesystem::path non_unicode_name(std::string_view before, std::string_view after = {});

}  // namespace kdx::test
