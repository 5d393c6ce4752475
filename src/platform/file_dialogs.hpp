#pragma once
// The desktop's own file-open and folder dialogs. Each call blocks until the user closes the
// dialog.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace kdx {

// One entry of a file-open dialog's type list: the name shown and the extension (letters and
// digits, without the dot) that it lets through in any letter case.
struct FileTypeFilter {
  std::string_view name;
  std::string_view extension;
};

struct DialogChosen {
  std::filesystem::path path;
};
struct DialogCancelled {};
struct DialogFailed {
  std::string message;
};
// No dialog program is installed; `notice` tells the user what is missing.
struct DialogUnavailable {
  std::string notice;
};
using DialogOutcome = std::variant<DialogChosen, DialogCancelled, DialogFailed, DialogUnavailable>;

// Asks for one existing file, offering only the files that `filter` lets through.
DialogOutcome choose_file_to_open(std::string_view title, const FileTypeFilter& filter);
// Asks for one existing folder.
DialogOutcome choose_folder(std::string_view title);

}  // namespace kdx
