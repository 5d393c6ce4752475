#pragma once

#include <string>
#include <vector>

namespace kdx {

// The program's command-line arguments as UTF-8 texts, its own path first. On POSIX systems they
// are `argv` as given; on Windows they are read in UTF-16 from the system (the `argv` of the C
// runtime holds them in the ANSI code page, which cannot spell every name), and an argument that is
// not valid Unicode takes U+FFFD in place of each unpaired surrogate.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kdx
