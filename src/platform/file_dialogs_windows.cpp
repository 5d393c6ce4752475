/*
 * Shows the Windows shell's open dialog through COM, for one file or one folder, and turns its
 * outcome into a DialogOutcome. Each call sets up COM for the thread, makes the dialog, sets its
 * options, title and one-entry type list, shows it without an owner window, and copies the chosen
 * item's file-system path out before the interfaces and COM are released.
 */
#include <windows.h>
#include <shobjidl.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/com_scope_windows.hpp"
#include "platform/file_dialogs.hpp"

namespace kdx {

namespace {

std::wstring wide(std::string_view text) {
  const auto units = utf8_to_utf16_units(text);
  return std::wstring(units.begin(), units.end());
}

DialogFailed failed(std::string_view what, HRESULT result) {
  return DialogFailed{fmt::format("the file dialog {} (error 0x{:08X})", what, static_cast<unsigned long>(result))};
}

bool is_ascii_letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The shell's own open dialog, for one existing file that `filter` lets through (the shell
// compares extensions in any letter case) or, without a filter, for one existing folder.
DialogOutcome run_dialog(std::string_view title, const FileTypeFilter* filter) {
  // Declared first, so it is destroyed last, after both ComPointers have released their
  // interfaces.
  ComScope com;
  ComPointer<IFileOpenDialog> dialog;
  HRESULT result = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                      reinterpret_cast<void**>(dialog.out()));
  if (FAILED(result)) return failed("could not be opened", result);
  FILEOPENDIALOGOPTIONS options = 0;
  // Starts from the dialog's default options and adds to them; FOS_NOCHANGEDIR keeps the process's
  // current folder as it was.
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  options |= filter ? FOS_FILEMUSTEXIST : FOS_PICKFOLDERS;
  dialog->SetOptions(options);
  const std::wstring wide_title = wide(title);
  dialog->SetTitle(wide_title.c_str());
  // Declared outside the branch so the texts the spec points to live until the dialog is shown.
  std::wstring filter_name, filter_pattern;
  if (filter) {
    filter_name = wide(filter->name);
    filter_pattern = wide(fmt::format("*.{}", filter->extension));
    const COMDLG_FILTERSPEC spec{filter_name.c_str(), filter_pattern.c_str()};
    dialog->SetFileTypes(1, &spec);
  }
  result = dialog->Show(nullptr);
  // Cancelling comes back as a failure code, so it is checked before FAILED.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return DialogCancelled{};
  if (FAILED(result)) return failed("failed", result);
  ComPointer<IShellItem> item;
  result = dialog->GetResult(item.out());
  if (FAILED(result)) return failed("gave no answer", result);
  PWSTR name = nullptr;
  result = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
  if (FAILED(result) || name == nullptr) return failed("did not answer with a file system path", result);
  // The path is copied out before the shell's string is freed.
  std::filesystem::path chosen{std::wstring(name)};
  ::CoTaskMemFree(name);
  return DialogChosen{std::move(chosen)};
}

}  // namespace

DialogOutcome choose_file_to_open(std::string_view title, const FileTypeFilter& filter) {
  const auto& ext = filter.extension;
  // An extension such as "tar.gz", or an empty one, fails here before any dialog opens.
  if (ext.empty() || !std::all_of(ext.begin(), ext.end(), is_ascii_letter_or_digit))
    return DialogFailed{fmt::format("a file type filter takes letters and digits only, not \"{}\"", ext)};
  return run_dialog(title, &filter);
}

DialogOutcome choose_folder(std::string_view title) { return run_dialog(title, nullptr); }

}  // namespace kdx
