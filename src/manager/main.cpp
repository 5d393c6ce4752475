#include <cstdio>
#include <string_view>

// The program entry. The window does not exist yet; only the self-check answers.
int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--self-check") {
      // No embedded data, built-in keys or menu tables exist yet, so there is nothing to check.
      std::puts("SELF-CHECK OK");
      return 0;
    }
  }
  std::fputs("the window is not available in this build; run with --self-check\n", stderr);
  return 1;
}
