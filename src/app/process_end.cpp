/*
 * Flushes every output stream, then ends the process without running destructors or exit handlers.
 */
#include "app/process_end.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kdx {

void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kdx
