#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/text.hpp"
#include "platform/com_scope_windows.hpp"
#include "platform/opener.hpp"

namespace kdx {

namespace {

// The shell's "open" verb on one NUL-terminated UTF-16 target, with no parameters and no working
// folder: no command line is ever built from the text.
void shell_open(const std::wstring& target) {
  ComScope com;
  ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

class ShellOpener final : public Opener {
 public:
  // Only an existing folder: the shell would run a program named here.
  void open_folder(const std::filesystem::path& folder) override {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    if (ec || !std::filesystem::is_directory(absolute, ec)) return;
    shell_open(absolute.native());
  }

  // Only an https link, whole (a C string would cut one holding a NUL short): anything else could
  // name a program or a file to the shell.
  void open_link(std::string_view url) override {
    if (!url.starts_with("https://") || url.find('\0') != std::string_view::npos) return;
    const auto units = utf8_to_utf16_units(url);
    shell_open(std::wstring(units.begin(), units.end()));
  }
};

}  // namespace

Opener& system_opener() {
  static ShellOpener opener;
  return opener;
}

}  // namespace kdx
