#pragma once

#include <filesystem>
#include <string_view>

namespace kdx {

// Hands a folder to the file manager or a link to the browser, the way the desktop opens things.
// Nothing is reported back: a desktop that cannot open it simply shows nothing.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens a folder; a relative one is made absolute first, so it can never read as an option.
  virtual void open_folder(const std::filesystem::path& folder) = 0;
  // Opens a link that its caller has already validated.
  virtual void open_link(std::string_view url) = 0;
};

// The desktop's own opener, shared by every caller of the main thread.
Opener& system_opener();

}  // namespace kdx
