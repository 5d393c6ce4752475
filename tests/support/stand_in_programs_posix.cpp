/*
 * Creates a bin folder inside a temporary root and makes it the whole PATH for the object's life.
 * Each installed script first writes every argument, each ended by a NUL byte, to a file beside it
 * named "<name>.args", and recorded_arguments reads that file back and splits it.
 */
#include "support/stand_in_programs.hpp"

#include <fmt/format.h>

#include "support/files.hpp"

namespace kdx::test {

StandInPrograms::StandInPrograms()
    : folder_(root_.path() / "bin"), search_path_("PATH", (root_.path() / "bin").string()) {
  std::filesystem::create_directories(folder_);
}

void StandInPrograms::install(std::string_view name, std::string_view body, bool executable) {
  const auto script = folder_ / std::string(name);
  // Only shell built-ins: the search path holds nothing else.
  write_text_file(script, fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.args\"\n{}\n", body));
  using std::filesystem::perms;
  // The non-executable case keeps owner read and write, so the script still exists and can be
  // rewritten by a later install.
  std::filesystem::permissions(script, executable ? perms::owner_all | perms::group_read | perms::others_read
                                                  : perms::owner_read | perms::owner_write);
}

std::vector<std::string> StandInPrograms::recorded_arguments(std::string_view name) const {
  std::string recorded = read_text_file(folder_ / fmt::format("{}.args", name));
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends with a NUL, so text after the last NUL is never returned, and an empty
  // record yields no arguments.
  for (std::size_t end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(recorded.substr(start, end - start));
  return args;
}

}  // namespace kdx::test
