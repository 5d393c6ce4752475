#include <cstdio>
#include <string_view>

#include "manager/self_check.hpp"

// The program entry. The window is not built yet: only the self-check answers.
int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--self-check") continue;
    auto outcome = kdx::run_integrity_self_check();
    if (!outcome) {
      std::fprintf(stderr, "SELF-CHECK FAILED: %s\n", outcome.error().c_str());
      return 1;
    }
    std::puts("SELF-CHECK OK");
    return 0;
  }
  std::fputs("the window is not available in this build; run with --self-check\n", stderr);
  return 1;
}
